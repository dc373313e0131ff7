// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// A temporary stand-in for the driver's attribute directories:
//   ROOT/wireless/serial_number   (the wireless power-supply directory)
//   ROOT/wireless/device/...      (the device directory)
//   ROOT/battery/...              (the battery power-supply directory)
// A case creates exactly the attribute files it needs. init() points the
// three directory settings at it and runs the library's set-up.

#include <string>

namespace wlctest {

class DriverDir {
public:
    DriverDir();
    ~DriverDir();
    DriverDir(const DriverDir &) = delete;
    DriverDir &operator=(const DriverDir &) = delete;

    const std::string &root() const { return root_; }
    const std::string &deviceDir() const { return deviceDir_; }
    const std::string &powerSupplyDir() const { return powerSupplyDir_; }
    const std::string &batteryDir() const { return batteryDir_; }

    // Paths of attributes in the device directory.
    std::string path(const std::string &name) const { return deviceDir_ + "/" + name; }

    // Writes (creating or replacing) a device attribute.
    void write(const std::string &name, const std::string &content) const;
    // Writes an attribute in the wireless power-supply directory.
    void writePowerSupply(const std::string &name, const std::string &content) const;
    // Writes an attribute in the battery directory.
    void writeBattery(const std::string &name, const std::string &content) const;
    // Content of a device attribute; "<missing>" when there is none.
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    void remove(const std::string &name) const;
    // Replaces a device attribute by a directory, so that it exists but
    // every open for writing fails (EISDIR) and reads fail (EISDIR).
    void makeUnopenable(const std::string &name) const;

    // Sets the three directory properties to this tree.
    void setEnvironment() const;
    // setEnvironment(), then initWlcProto(); returns its result.
    int init() const;

private:
    std::string root_;
    std::string deviceDir_;
    std::string powerSupplyDir_;
    std::string batteryDir_;
};

// Writes a whole file; fails the test when it cannot.
void writeFile(const std::string &path, const std::string &content);
// Whole content of a file, or "<missing>".
std::string readFile(const std::string &path);

}  // namespace wlctest
