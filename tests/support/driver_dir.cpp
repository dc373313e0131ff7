// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/driver_dir.h"
#include "support/temp_path.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/property_setting.h"
#include "wlcproto.h"

namespace wlctest {

namespace {

void removeTree(const std::string &path) {
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
}

}  // namespace

void writeFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    out << content;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) return "<missing>";
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

DriverDir::DriverDir() {
    std::string pattern = tempPattern("wlcproto-test");
    const char *made = mkdtemp(pattern.data());
    if (made == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    root_ = made;
    powerSupplyDir_ = root_ + "/wireless";
    deviceDir_ = powerSupplyDir_ + "/device";
    batteryDir_ = root_ + "/battery";
    for (const std::string *dir : {&powerSupplyDir_, &deviceDir_, &batteryDir_}) {
        if (mkdir(dir->c_str(), 0755) != 0) ADD_FAILURE() << "mkdir " << *dir;
    }
}

DriverDir::~DriverDir() {
    if (!root_.empty()) removeTree(root_);
}

void DriverDir::write(const std::string &name, const std::string &content) const {
    writeFile(path(name), content);
}

void DriverDir::writePowerSupply(const std::string &name, const std::string &content) const {
    writeFile(powerSupplyDir_ + "/" + name, content);
}

void DriverDir::writeBattery(const std::string &name, const std::string &content) const {
    writeFile(batteryDir_ + "/" + name, content);
}

std::string DriverDir::read(const std::string &name) const { return readFile(path(name)); }

bool DriverDir::exists(const std::string &name) const { return access(path(name).c_str(), F_OK) == 0; }

void DriverDir::remove(const std::string &name) const { removeTree(path(name)); }

void DriverDir::makeUnopenable(const std::string &name) const {
    remove(name);
    if (mkdir(path(name).c_str(), 0755) != 0) ADD_FAILURE() << "mkdir " << path(name);
}

void DriverDir::setEnvironment() const {
    setProperty(kDevDirProperty, deviceDir_.c_str());
    setProperty(kPspDirProperty, powerSupplyDir_.c_str());
    setProperty(kBattDirProperty, batteryDir_.c_str());
}

int DriverDir::init() const {
    setEnvironment();
    return initWlcProto();
}

}  // namespace wlctest
