// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <gtest/gtest.h>

#include "capture_log.h"

namespace {

TEST(AttributeRoles, PathsMatchByRoleWhateverTheDirectory) {
    const struct {
        const char *path;
        const char *role;
    } cases[] = {
        {"/sys/class/power_supply/wireless/device/txlen", "txlen"},
        {"/tmp/m/wireless/device/txlen", "txlen"},
        {"/sys/devices/platform/soc/a88000.i2c/i2c-0/0-0061/rxdata", "rxdata"},
        {"/sys/class/power_supply/wireless/serial_number", "serial_number"},
        {"/sys/class/power_supply/wireless/device/fan_level", "fan_level"},
        {"/sys/class/power_supply/battery/fan_level", "battery/fan_level"},
        {"/tmp/m/battery/fan_level", "battery/fan_level"},
        {"battery/fan_level", "battery/fan_level"},
        {"fan_level", "fan_level"},
        {"wireless/device/txdone/", "txdone"},
        // Not driver attributes.
        {"/tmp/m/control/ctl", ""},
        {"/tmp/m/control/state", ""},
        {"/lib/x86_64-linux-gnu/libc.so.6", ""},
        {"/tmp/m/wireless/device/txlen.bak", ""},
        {"/tmp/txlenx", ""},
        {"", ""},
        {"/", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(capture::roleForPath(c.path), c.role);
    }
}

TEST(AttributeRoles, EveryRoleIsItsOwnPath) {
    for (const std::string &role : capture::attributeRoles()) {
        SCOPED_TRACE(role);
        EXPECT_EQ(capture::roleForPath("/x/" + role), role);
    }
}

TEST(ErrnoNames, BothWays) {
    EXPECT_EQ(capture::errnoFromName("EBUSY"), EBUSY);
    EXPECT_EQ(capture::errnoFromName("EOPNOTSUPP"), EOPNOTSUPP);
    EXPECT_EQ(capture::errnoFromName("ENOTSUP"), ENOTSUP);
    EXPECT_EQ(capture::errnoFromName("ERESTARTSYS"), EINTR);
    EXPECT_EQ(capture::errnoFromName("ERESTART_RESTARTBLOCK"), EINTR);
    EXPECT_EQ(capture::errnoFromName("E77"), 77);
    EXPECT_EQ(capture::errnoFromName("EBOGUS"), 0);
    EXPECT_EQ(capture::errnoFromName(""), 0);
    EXPECT_EQ(capture::errnoToName(ENOENT), "ENOENT");
    EXPECT_EQ(capture::errnoToName(4000), "E4000");
}

}  // namespace
