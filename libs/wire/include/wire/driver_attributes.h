// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The driver's attributes, as the tools know them: the simulator mounts
// them, the capture library names recorded paths by them, wlcctl's
// conformance test checks them, the fuzz target lays them out. The library
// builds its paths from a table of its own (src/setup/attribute_paths.cpp);
// tests/facts ties this one to it.
#ifndef WLC_WIRE_DRIVER_ATTRIBUTES_H
#define WLC_WIRE_DRIVER_ATTRIBUTES_H

#include <cstddef>
#include <iterator>
#include <string_view>

namespace wire {

// The three directories of the driver.
enum class Directory {
    kDevice,       // the driver's device directory (vendor.veltra.wlc.dev_dir)
    kPowerSupply,  // the wireless power supply's (vendor.veltra.wlc.psp_dir)
    kBattery,  // the battery's (vendor.veltra.batt.psp_dir): fan_level where the device directory has none
};

// What the library does with an attribute.
enum class Access {
    kRead,       // opens and reads
    kOpenRead,   // reads, but a read may act (rxdata: the read before a request is dropped): checks only open
                 // it
    kWrite,      // opens for writing
    kReadWrite,  // writes, then reads back (authstart), or both (features)
};

struct DriverAttribute {
    // Its name in the tools: the file name, and "battery/NAME" for the
    // battery directory's ("txlen", "serial_number", "battery/fan_level").
    // The simulator's control commands and trace, and the capture's roles,
    // name attributes by it.
    const char *role;
    const char *file;  // the file name in its directory
    Directory directory;
    Access access;
    bool optional;  // the library works without it
};

// In the order the library builds its paths; the battery's fan_level
// follows the device directory's.
inline constexpr DriverAttribute kDriverAttributes[] = {
    {"rxdata", "rxdata", Directory::kDevice, Access::kOpenRead, false},
    {"txdata", "txdata", Directory::kDevice, Access::kWrite, false},
    {"rxlen", "rxlen", Directory::kDevice, Access::kRead, false},
    {"txlen", "txlen", Directory::kDevice, Access::kWrite, false},
    {"rxdone", "rxdone", Directory::kDevice, Access::kRead, false},
    {"txdone", "txdone", Directory::kDevice, Access::kRead, false},
    {"stream", "stream", Directory::kDevice, Access::kWrite, true},
    {"serial_number", "serial_number", Directory::kPowerSupply, Access::kRead, false},
    {"alignment", "alignment", Directory::kDevice, Access::kRead, false},
    {"fan_level", "fan_level", Directory::kDevice, Access::kRead, true},
    {"battery/fan_level", "fan_level", Directory::kBattery, Access::kRead, true},
    {"authtype", "authtype", Directory::kDevice, Access::kWrite, false},
    {"features", "features", Directory::kDevice, Access::kReadWrite, true},
    {"wpc_ready", "wpc_ready", Directory::kDevice, Access::kRead, true},
    {"ccreset", "ccreset", Directory::kDevice, Access::kWrite, false},
    {"authstart", "authstart", Directory::kDevice, Access::kReadWrite, false},
    {"ptmc_id", "ptmc_id", Directory::kDevice, Access::kRead, false},
    {"compatibility", "compatibility", Directory::kDevice, Access::kRead, false},
    {"qispec", "qispec", Directory::kDevice, Access::kRead, false},
    {"fwupdate_data", "fwupdate_data", Directory::kDevice, Access::kWrite, false},
    {"qiid", "qiid", Directory::kDevice, Access::kWrite, false},
    {"maxpower", "maxpower", Directory::kDevice, Access::kRead, false},
    {"negopower", "negopower", Directory::kDevice, Access::kRead, false},
    {"txlimitreason", "txlimitreason", Directory::kDevice, Access::kRead, false},
};

inline constexpr size_t kDriverAttributeCount = std::size(kDriverAttributes);

// The battery directory holds only a second place of a device attribute
// (fan_level): one attribute of the library in two places.
constexpr bool isSecondPlace(const DriverAttribute &attribute) {
    return attribute.directory == Directory::kBattery;
}

constexpr bool reads(Access access) { return access != Access::kWrite; }
constexpr bool writes(Access access) { return access == Access::kWrite || access == Access::kReadWrite; }

// The mode sysfs shows for it: 0444 read-only, 0200 write-only, 0644 both.
constexpr unsigned sysfsMode(Access access) {
    return writes(access) ? (reads(access) ? 0644u : 0200u) : 0444u;
}

// The attribute of @p role, or null.
constexpr const DriverAttribute *findAttribute(std::string_view role) {
    for (const DriverAttribute &attribute : kDriverAttributes)
        if (role == attribute.role) return &attribute;
    return nullptr;
}

// "device", "power-supply", "battery".
constexpr const char *directoryName(Directory directory) {
    switch (directory) {
    case Directory::kDevice: return "device";
    case Directory::kPowerSupply: return "power-supply";
    case Directory::kBattery: return "battery";
    }
    return "?";
}

// "read", "open-read", "write", "read-write".
constexpr const char *accessName(Access access) {
    switch (access) {
    case Access::kRead: return "read";
    case Access::kOpenRead: return "open-read";
    case Access::kWrite: return "write";
    case Access::kReadWrite: return "read-write";
    }
    return "?";
}

}  // namespace wire

#endif
