// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "driver_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/sim_harness.h"

namespace wlctest {
namespace {

class SimBackend : public DriverBackend {
public:
    const char *name() const override { return "wlcsim"; }
    bool start() override { return sim_.running() ? sim_.command("reset") : sim_.start(); }
    const std::string &error() const override { return sim_.error(); }
    std::string path(const std::string &attr) const override { return sim_.path(attr); }
    bool replyAll(const std::string &hex) override { return sim_.command("reply * " + hex); }
    bool authReply(const std::string &hex) override { return sim_.command("auth_reply " + hex); }
    bool delayTxdone(int ms) override { return sim_.command("delay txdone " + std::to_string(ms)); }
    bool delayRxdone(int ms) override { return sim_.command("delay rxdone " + std::to_string(ms)); }
    bool fault(const std::string &name) override { return sim_.command("fault " + name); }
    bool errorFrame(int code) override { return sim_.command("fault error_frame " + std::to_string(code)); }
    bool clear() override { return sim_.command("clear"); }
    bool set(const std::string &attr, const std::string &text) override {
        return sim_.command("set " + attr + " " + text);
    }
    bool unbind() override { return sim_.command("unbind"); }
    bool bind() override { return sim_.command("bind"); }
    long ccresets() const override { return sim_.state()["counters"]["ccresets"].get<long>(); }

private:
    SimHarness sim_;
};

// One write call of @p text to @p path; true when it stored all of it.
bool writeFile(const std::string &path, const std::string &text, std::string *error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    ssize_t n = ::write(fd, text.data(), text.size());
    int saved = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) {
        *error = path + ": writing \"" + text + "\": " + (n < 0 ? strerror(saved) : "short write");
        return false;
    }
    return true;
}

// The reference module at the default paths, steered through debugfs.
class KernelBackend : public DriverBackend {
public:
    const char *name() const override { return "kernel"; }

    bool start() override {
        if (::access(kControls, F_OK) != 0) {
            error_ = std::string(kControls) + " is missing: is wlc_ref loaded and debugfs mounted?";
            return false;
        }
        // Faults, replies, timing and quirks off; then a fresh bind for the
        // start values and counters.
        if (!control("clear", "1") || !delayTxdone(5) || !delayRxdone(10)) return false;
        const std::string quirks = std::string(kControls) + "/quirks";
        if (DIR *dir = opendir(quirks.c_str())) {
            while (dirent *entry = readdir(dir))
                if (entry->d_name[0] != '.' && !control(std::string("quirks/") + entry->d_name, "N")) {
                    closedir(dir);
                    return false;
                }
            closedir(dir);
        }
        if (bound() && !unbind()) return false;
        return bind();
    }
    const std::string &error() const override { return error_; }

    std::string path(const std::string &attr) const override {
        if (attr == "serial_number") return "/sys/class/power_supply/wireless/serial_number";
        return "/sys/class/power_supply/wireless/device/" + attr;
    }
    bool replyAll(const std::string &hex) override { return control("reply", hex); }
    bool authReply(const std::string &hex) override { return control("auth_reply", hex); }
    bool delayTxdone(int ms) override { return control("txdone_ms", std::to_string(ms)); }
    bool delayRxdone(int ms) override { return control("rxdone_ms", std::to_string(ms)); }
    bool fault(const std::string &name) override { return control(name, "Y"); }
    bool errorFrame(int code) override { return control("error_frame", std::to_string(code)); }
    bool clear() override { return control("clear", "1"); }
    bool set(const std::string &attr, const std::string &text) override {
        return control("value/" + attr, text);
    }
    bool unbind() override { return writeFile(kBus + std::string("/unbind"), kDevice, &error_); }
    bool bind() override { return writeFile(kBus + std::string("/bind"), kDevice, &error_); }
    long ccresets() const override { return stateValue("ccresets"); }

private:
    static constexpr const char *kControls = "/sys/kernel/debug/wlc_ref";
    static constexpr const char *kBus = "/sys/bus/platform/drivers/wlc_ref";
    static constexpr const char *kDevice = "wlc_ref";

    bool control(const std::string &file, const std::string &text) {
        return writeFile(std::string(kControls) + "/" + file, text, &error_);
    }
    long stateValue(const std::string &key) const {
        std::ifstream in(std::string(kControls) + "/state");
        std::string name;
        long value;
        while (in >> name >> value)
            if (name == key) return value;
        return -1;
    }
    bool bound() const { return stateValue("bound") == 1; }

    std::string error_;
};

}  // namespace

bool kernelDriverSelected() {
    const char *driver = getenv("WLC_TEST_DRIVER");
    return driver != nullptr && strcmp(driver, "kernel") == 0;
}

std::unique_ptr<DriverBackend> makeDriverBackend() {
    if (kernelDriverSelected()) return std::make_unique<KernelBackend>();
    return std::make_unique<SimBackend>();
}

}  // namespace wlctest
