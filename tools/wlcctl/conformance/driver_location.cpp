// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "driver_location.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "attribute_io.h"
#include "attribute_table.h"

#ifdef __ANDROID__
#include <sys/system_properties.h>
#endif

namespace wlcctl::conformance {
namespace {

// A property value holds at most this many characters (the library cuts
// there too).
constexpr size_t kMaxPropertyValue = 91;

// Dots become underscores and letters capitals: "batt.psp_dir" gives "BATT_PSP_DIR". The cast is
// needed because toupper() is undefined for negative values other than EOF.
std::string environmentName(const char *property) {
    std::string name;
    for (const char *c = property; *c != '\0'; ++c) {
        name += *c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return name;
}

// The command line option wins, then the system property on Android or the environment variable
// elsewhere, then the fallback. An empty value counts as not set at each step. source records
// which one won, for the message in locateDriver().
DirectorySetting setting(const char *property, const std::string &option, const char *optionName,
                         const char *fallback) {
    DirectorySetting result{property, fallback, "the default"};
    if (!option.empty()) {
        result.path = option;
        result.source = optionName;
        return result;
    }
#ifdef __ANDROID__
    char value[PROP_VALUE_MAX] = {};
    if (__system_property_get(property, value) > 0) {
        result.path = value;
        result.source = std::string("property ") + property;
    }
#else
    const std::string variable = environmentName(property);
    const char *value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') {
        result.path = std::string(value).substr(0, kMaxPropertyValue);
        result.source = variable;
    }
#endif
    return result;
}

// stat() follows symbolic links, which matters because entries under /sys/class are links to the
// real device directories.
bool isDirectory(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// fan_level has its full path chosen beforehand, so locateDriver() must set fanLevelPath before
// this is asked for it. Any name not singled out here is taken to be in the device directory.
std::string DriverLocation::path(const std::string &name) const {
    if (name == "fan_level") return fanLevelPath;
    if (name == "serial_number") return powerSupply.path + "/" + name;
    return device.path + "/" + name;
}

DriverLocation locateDriver(const std::string &devDir, const std::string &pspDir,
                            const std::string &battDir) {
    DriverLocation location;
    location.device =
        setting("vendor.veltra.wlc.dev_dir", devDir, "--dev-dir", "/sys/class/power_supply/wireless/device");
    location.powerSupply =
        setting("vendor.veltra.wlc.psp_dir", pspDir, "--psp-dir", "/sys/class/power_supply/wireless");
    location.battery =
        setting("vendor.veltra.batt.psp_dir", battDir, "--batt-dir", "/sys/class/power_supply/battery");
    location.fanLevelPath = location.device.path + "/fan_level";
    // Decided once, not at each access. When neither file exists the battery's path stays, so
    // later errors name that one.
    if (!exists(location.fanLevelPath)) location.fanLevelPath = location.battery.path + "/fan_level";

    const std::string where =
        location.device.path + " (" + location.device.property + " from " + location.device.source + ")";
    if (!isDirectory(location.device.path)) {
        location.notFound = "no driver: " + where + " is not a directory";
        return location;
    }
    for (const AttributeSpec &entry : attributeTable()) {
        // Any error but ENOENT, such as EACCES, still shows that the attribute is there, and one
        // is enough. Power supply and fan_level entries do not count: their paths can lie outside
        // the device directory.
        if (entry.directory == Directory::kDevice && reachError(location.path(entry.name)) != ENOENT) {
            location.found = true;
            return location;
        }
    }
    location.notFound = "no driver: " + where + " holds none of the driver's attributes";
    return location;
}

}  // namespace wlcctl::conformance
