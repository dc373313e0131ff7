// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Where the driver's attributes are, found as the library finds them: each
// directory from its system property (off Android: the environment
// variable of the same name) or the built-in default, --dev-dir and friends
// first; fan_level in the device directory, else in the battery directory.
#pragma once

#include <string>
#include <vector>

namespace wlcctl::conformance {

struct DirectorySetting {
    const char *property;  // "vendor.veltra.wlc.dev_dir"
    std::string path;
    std::string source;  // "--dev-dir", "VENDOR_VELTRA_WLC_DEV_DIR", "the default", ...
};

struct DriverLocation {
    DirectorySetting device;
    DirectorySetting powerSupply;
    DirectorySetting battery;
    std::string fanLevelPath;  // after the fallback
    bool found = false;        // the device directory holds any of the attributes
    std::string notFound;      // one line saying where it looked, when !found

    // Path of attribute @p name where the library opens it.
    std::string path(const std::string &name) const;
};

// @p devDir, @p pspDir, @p battDir: the command line's options (empty: not
// given).
DriverLocation locateDriver(const std::string &devDir, const std::string &pspDir, const std::string &battDir);

}  // namespace wlcctl::conformance
