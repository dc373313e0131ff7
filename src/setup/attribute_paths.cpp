// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "setup/attribute_paths.h"

#include <cstdio>
#include <cstdlib>

#include "platform/export.h"
#include "platform/log.h"
#include "platform/properties.h"
#include "setup/attribute_file.h"

namespace wlc {

namespace {

// Built by initWlcProto(), read by everyone else through attributePaths().
AttributePaths gPaths;

enum Directory { kDeviceDir, kPowerSupplyDir, kBatteryDir };

struct PathEntry {
    const char *name;
    char *AttributePaths::*slot;
    Directory directory;
};

// In the order set-up builds them.
const PathEntry kPathEntries[] = {
    {"rxdata", &AttributePaths::rxdata, kDeviceDir},
    {"txdata", &AttributePaths::txdata, kDeviceDir},
    {"rxlen", &AttributePaths::rxlen, kDeviceDir},
    {"txlen", &AttributePaths::txlen, kDeviceDir},
    {"rxdone", &AttributePaths::rxdone, kDeviceDir},
    {"txdone", &AttributePaths::txdone, kDeviceDir},
    {"stream", &AttributePaths::stream, kDeviceDir},
    {"serial_number", &AttributePaths::serial_number, kPowerSupplyDir},
    {"alignment", &AttributePaths::alignment, kDeviceDir},
    {"fan_level", &AttributePaths::fan_level, kDeviceDir},
    {"authtype", &AttributePaths::authtype, kDeviceDir},
    {"features", &AttributePaths::features, kDeviceDir},
    {"wpc_ready", &AttributePaths::wpc_ready, kDeviceDir},
    {"ccreset", &AttributePaths::ccreset, kDeviceDir},
    {"authstart", &AttributePaths::authstart, kDeviceDir},
    {"ptmc_id", &AttributePaths::ptmc_id, kDeviceDir},
    {"compatibility", &AttributePaths::compatibility, kDeviceDir},
    {"qispec", &AttributePaths::qispec, kDeviceDir},
    {"fwupdate_data", &AttributePaths::fwupdate_data, kDeviceDir},
    {"qiid", &AttributePaths::qiid, kDeviceDir},
    {"maxpower", &AttributePaths::maxpower, kDeviceDir},
    {"negopower", &AttributePaths::negopower, kDeviceDir},
    {"txlimitreason", &AttributePaths::txlimitreason, kDeviceDir},
};

// Indexed by WlcInfoId; refers to the slots, so it sees each path once built.
char *const AttributePaths::*const kInfoSlots[kInfoCount] = {
    &AttributePaths::qispec,    &AttributePaths::compatibility, &AttributePaths::maxpower,
    &AttributePaths::negopower, &AttributePaths::txlimitreason,
};

// Formats "<directory>/<name>" into a new string and stores it in @p slot,
// releasing the string it replaces. Returns the formatting's result.
int buildPath(char *&slot, const char *directory, const char *name) {
    char *path = nullptr;
    int result = asprintf(&path, "%s/%s", directory, name);
    if (result < 0) {
        WLC_LOGE("Could not alloc %s path\n", name);
        return result;
    }
    free(slot);
    slot = path;
    return result;
}

}  // namespace

const AttributePaths &attributePaths() { return gPaths; }

const char *infoPath(WlcInfoId index) { return index < kInfoCount ? gPaths.*kInfoSlots[index] : nullptr; }

}  // namespace wlc

using namespace wlc;

extern "C" WLC_EXPORT int32_t initWlcProto(void) {
    char directories[3][kPropertyValueMax] = {};
    propertyGet("vendor.veltra.wlc.dev_dir", directories[kDeviceDir],
                "/sys/class/power_supply/wireless/device");
    propertyGet("vendor.veltra.wlc.psp_dir", directories[kPowerSupplyDir],
                "/sys/class/power_supply/wireless");
    propertyGet("vendor.veltra.batt.psp_dir", directories[kBatteryDir], "/sys/class/power_supply/battery");

    WLC_LOGD("Using DEV %s, PSP %s\n", directories[kDeviceDir], directories[kPowerSupplyDir]);

    for (const PathEntry &entry : kPathEntries) {
        char *&slot = gPaths.*entry.slot;
        int result = buildPath(slot, directories[entry.directory], entry.name);
        if (result < 0) return result;
        // The fan level lives in the device directory on some drivers and in
        // the battery's on others; the battery path is taken unchecked.
        if (entry.slot == &AttributePaths::fan_level && !attributeExists(slot)) {
            result = buildPath(slot, directories[kBatteryDir], entry.name);
            if (result < 0) return result;
        }
    }
    return 0;
}
