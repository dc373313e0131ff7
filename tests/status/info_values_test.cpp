// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/library_test.h"
#include "support/log_lines.h"
#include "support/special_files.h"
#include "wlcproto.h"

namespace {

using Lines = std::vector<std::string>;
using wlctest::LogCapture;
using wlctest::logText;

constexpr int32_t kUntouched = 0x5A5A5A5A;

using InfoTest = wlctest::LibraryTest;

TEST_F(InfoTest, EachIndexReadsItsOwnAttribute) {
    const struct {
        WlcInfoId index;
        const char *attribute;
    } attributes[] = {
        {WLC_INFO_QISPEC, "qispec"},
        {WLC_INFO_COMPATIBILITY, "compatibility"},
        {WLC_INFO_MAXPOWER, "maxpower"},
        {WLC_INFO_NEGOPOWER, "negopower"},
        {WLC_INFO_TXLIMITREASON, "txlimitreason"},
    };
    for (const auto &a : attributes)
        driver.write(a.attribute, std::to_string(100 + a.index) + "\n");
    for (const auto &a : attributes) {
        SCOPED_TRACE(a.attribute);
        int32_t value = kUntouched;
        EXPECT_EQ(getWlcInfo(a.index, &value), WLC_OK);
        EXPECT_EQ(value, static_cast<int32_t>(100 + a.index));
    }
}

TEST_F(InfoTest, ValueTexts) {
    const struct {
        const char *name;
        const char *text;
        WlcStatus status;
        int32_t value;
    } cases[] = {
        {"decimal", "15\n", WLC_OK, 15},
        {"negative", "-20\n", WLC_OK, -20},
        {"blanks and plus", "  +7\n", WLC_OK, 7},
        {"digits stop at text", "12abc\n", WLC_OK, 12},
        {"no line end", "9", WLC_OK, 9},
        {"low 32 bits", "4294967297\n", WLC_OK, 1},
        {"top bit", "2147483648\n", WLC_OK, INT32_MIN},
        {"below int32", "-2147483649\n", WLC_OK, INT32_MAX},
        {"far below int32", "-4294967295\n", WLC_OK, 1},
        {"saturated at 64 bits", "9999999999999999999\n", WLC_OK, -1},
        {"cut after 19 characters", "0000000000000000012345\n", WLC_OK, 12},
        {"hex is not read", "0x10\n", WLC_OK, 0},
        {"no digits", "abc\n", WLC_ERR_INVALID, kUntouched},
        {"sign alone", "-\n", WLC_ERR_INVALID, kUntouched},
        {"line end only", "\n", WLC_ERR_INVALID, kUntouched},
        {"empty attribute", "", WLC_ERR_NOT_SUPPORTED, kUntouched},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        driver.write("maxpower", c.text);
        LogCapture log;
        int32_t value = kUntouched;
        EXPECT_EQ(getWlcInfo(WLC_INFO_MAXPOWER, &value), c.status);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(InfoTest, UnavailableValues) {
    for (const char *attribute : {"qispec", "compatibility", "maxpower", "negopower", "txlimitreason"}) {
        driver.write(attribute, "1\n");
    }
    const struct {
        const char *name;
        WlcInfoId index;
        void (*make)(const wlctest::DriverDir &);
    } cases[] = {
        {"index 5", 5, nullptr},
        {"index 6", 6, nullptr},
        {"largest index", UINT32_MAX, nullptr},
        {"missing", WLC_INFO_NEGOPOWER, [](const wlctest::DriverDir &d) { d.remove("negopower"); }},
        {"does not open", WLC_INFO_NEGOPOWER,
         [](const wlctest::DriverDir &d) { wlctest::makeExistingUnopenable(d.path("negopower")); }},
        {"read error", WLC_INFO_NEGOPOWER,
         [](const wlctest::DriverDir &d) { d.makeUnopenable("negopower"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        driver.remove("negopower");
        driver.write("negopower", "1\n");
        if (c.make != nullptr) c.make(driver);
        LogCapture log;
        int32_t value = kUntouched;
        EXPECT_EQ(getWlcInfo(c.index, &value), WLC_ERR_NOT_SUPPORTED);
        EXPECT_EQ(value, kUntouched);
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(InfoTest, NullValueIsRefused) {
    driver.write("qispec", "1\n");
    EXPECT_EQ(getWlcInfo(WLC_INFO_QISPEC, nullptr), WLC_ERR_INVALID);
}

TEST(Info, BeforeSetUpEveryIndexIsUnsupported) {
    for (WlcInfoId index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        int32_t value = kUntouched;
        EXPECT_EQ(getWlcInfo(index, &value), WLC_ERR_NOT_SUPPORTED);
        EXPECT_EQ(value, kUntouched);
    }
}

// Set-up decides where fan_level is read, so each case writes its files
// and then sets up again.
class FanLevelTest : public wlctest::LibraryTest {
protected:
    void useDeviceFanLevel(const std::string &text) {
        driver.write("fan_level", text);
        ASSERT_EQ(driver.init(), 0);
    }
};

TEST_F(FanLevelTest, LevelTexts) {
    const struct {
        const char *name;
        const char *text;
        WlcStatus status;
        int32_t level;
        Lines log;
    } cases[] = {
        {"level", "3\n", WLC_OK, 3, {"D/wlcproto: get fan level: 3"}},
        {"negative", "-4\n", WLC_OK, -4, {"D/wlcproto: get fan level: -4"}},
        {"blanks and text after", "  12 rpm\n", WLC_OK, 12, {"D/wlcproto: get fan level: 12"}},
        {"no line end", "0", WLC_OK, 0, {"D/wlcproto: get fan level: 0"}},
        {"smallest level", "-2147483648\n", WLC_OK, INT32_MIN, {"D/wlcproto: get fan level: -2147483648"}},
        // Beyond 32 bits a level is cut to its low 32 bits, as info values are.
        {"top bit", "2147483648\n", WLC_OK, INT32_MIN, {"D/wlcproto: get fan level: -2147483648"}},
        {"low 32 bits", "4294967299\n", WLC_OK, 3, {"D/wlcproto: get fan level: 3"}},
        {"hex is not read", "0x7\n", WLC_OK, 0, {"D/wlcproto: get fan level: 0"}},
        {"sign alone", "+\n", WLC_ERR_INVALID, kUntouched, {}},
        {"no number", "x\n", WLC_ERR_INVALID, kUntouched, {}},
        {"line end only", "\n", WLC_ERR_INVALID, kUntouched, {}},
        {"empty attribute", "", WLC_ERR_IO, kUntouched, {"E/wlcproto: Error reading fan level"}},
    };
    useDeviceFanLevel("0\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        driver.write("fan_level", c.text);
        LogCapture log;
        int32_t level = kUntouched;
        EXPECT_EQ(getFanLevelHint(&level), c.status);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(log.text(), logText(c.log));
    }
}

TEST_F(FanLevelTest, ReadFromBatteryWhenDeviceHasNone) {
    driver.writeBattery("fan_level", "5\n");
    ASSERT_EQ(driver.init(), 0);
    int32_t level = kUntouched;
    EXPECT_EQ(getFanLevelHint(&level), WLC_OK);
    EXPECT_EQ(level, 5);

    // Found in the device directory at set-up: the battery's is not read.
    useDeviceFanLevel("2\n");
    EXPECT_EQ(getFanLevelHint(&level), WLC_OK);
    EXPECT_EQ(level, 2);
}

TEST_F(FanLevelTest, LevelThatCannotBeRead) {
    const std::string battery = driver.batteryDir() + "/fan_level";
    const struct {
        const char *name;
        void (*make)(const std::string &battery);
        WlcStatus status;
        Lines log;
    } cases[] = {
        {"in neither directory", [](const std::string &) {}, WLC_ERR_NOT_FOUND, {}},
        {"exists but does not open",
         [](const std::string &b) { wlctest::makeExistingUnopenable(b); },
         WLC_ERR_INVALID,
         {}},
        {"read error",
         [](const std::string &b) { ASSERT_EQ(mkdir(b.c_str(), 0755), 0); },
         WLC_ERR_IO,
         {"E/wlcproto: Error reading fan level"}},
    };
    ASSERT_EQ(driver.init(), 0);  // no fan_level in the device directory: battery path
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(system(("rm -rf '" + battery + "'").c_str()), 0);
        c.make(battery);
        LogCapture log;
        int32_t level = kUntouched;
        EXPECT_EQ(getFanLevelHint(&level), c.status);
        EXPECT_EQ(level, kUntouched);
        EXPECT_EQ(log.text(), logText(c.log));
    }
}

TEST_F(FanLevelTest, NullLevelIsRefused) {
    useDeviceFanLevel("3\n");
    LogCapture log;
    EXPECT_EQ(getFanLevelHint(nullptr), WLC_ERR_INVALID);
    EXPECT_EQ(log.text(), "");
}

TEST(FanLevel, BeforeSetUpIsNotFound) {
    int32_t level = kUntouched;
    EXPECT_EQ(getFanLevelHint(&level), WLC_ERR_NOT_FOUND);
    EXPECT_EQ(level, kUntouched);
}

}  // namespace
