// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <string>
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

class FeaturesTest : public wlctest::LibraryTest {
protected:
    void chargerPresent() const { driver.writePowerSupply("serial_number", "12345678\n"); }
    std::string featuresPath() const { return driver.path("features"); }
};

constexpr uint64_t kUntouched = 0xDEADBEEFCAFEF00Dull;

TEST_F(FeaturesTest, SetWritesOneHexPairWithoutLineEnd) {
    const struct {
        uint64_t feature;
        uint64_t value;
        const char *text;
    } cases[] = {
        {0x10, 0x1, "10:1"},
        {0, 0, "0:0"},
        {0xABC, 0xFFFF, "abc:ffff"},
        {0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull, "ffffffffffffffff:123456789abcdef"},
    };
    chargerPresent();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        driver.write("features", "previous content, longer than any pair\n");
        EXPECT_EQ(setFeature(c.feature, c.value), WLC_OK);
        EXPECT_EQ(driver.read("features"), c.text);
    }
}

// The presence check runs with its own side effects: the first call logs
// the serial, the second finds it unchanged.
TEST_F(FeaturesTest, SetRunsThePresenceCheck) {
    chargerPresent();
    driver.write("features", "");
    LogCapture log;
    EXPECT_EQ(setFeature(0x10, 0x1), WLC_OK);
    EXPECT_EQ(setFeature(0x11, 0x2), WLC_OK);
    EXPECT_EQ(log.text(), logText(Lines{"D/wlcproto: val=12345678 type=12 serial=12345678"}));
    EXPECT_EQ(driver.read("features"), "11:2");
}

TEST_F(FeaturesTest, SetWithoutChargerWritesNothing) {
    const std::string serial = driver.powerSupplyDir() + "/serial_number";
    const struct {
        const char *name;
        const char *serial;  // nullptr: no serial_number
        Lines log;
    } cases[] = {
        {"no serial_number",
         nullptr,
         {"E/wlcproto: Failed to open " + serial + ", err 2: No such file or directory"}},
        {"serial is null", "(null)\n", {"E/wlcproto: Serial is null"}},
        {"serial empty", "", {"E/wlcproto: Failed to get serial " + serial + ", err 0: Success"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serial == nullptr) {
            unlink(serial.c_str());
        } else {
            driver.writePowerSupply("serial_number", c.serial);
        }
        driver.write("features", "7:7\n");
        LogCapture log;
        EXPECT_EQ(setFeature(0x10, 0x1), WLC_ERR_IO);
        EXPECT_EQ(driver.read("features"), "7:7\n");
        EXPECT_EQ(log.text(), logText(c.log));
    }
}

TEST_F(FeaturesTest, SetFailures) {
    chargerPresent();
    // The serial is remembered from here on, so only the lines of each
    // failure show below.
    uint8_t type;
    uint32_t value;
    ASSERT_EQ(isDevicePresent(&type, &value), WLC_OK);
    {
        SCOPED_TRACE("features missing: no presence check");
        driver.remove("features");
        // A presence check would now log its own failure.
        unlink((driver.powerSupplyDir() + "/serial_number").c_str());
        LogCapture log;
        EXPECT_EQ(setFeature(0x10, 0x1), WLC_ERR_NOT_FOUND);
        EXPECT_EQ(log.text(), logText(Lines{"E/wlcproto: Cannot find " + featuresPath()}));
        EXPECT_FALSE(driver.exists("features"));
        chargerPresent();
    }
    {
        SCOPED_TRACE("cannot be opened for writing");
        driver.makeUnopenable("features");
        LogCapture log;
        EXPECT_EQ(setFeature(0x10, 0x1), WLC_ERR_INVALID);
        EXPECT_EQ(log.text(), logText(Lines{"E/wlcproto: Cannot open for write: " + featuresPath()}));
    }
    {
        SCOPED_TRACE("driver refuses the pair");
        driver.remove("features");
        wlctest::makeRefusingWrites(featuresPath());
        LogCapture log;
        EXPECT_EQ(setFeature(0x10, 0x1), WLC_ERR_IO);
        EXPECT_EQ(log.text(), logText(Lines{"E/wlcproto: Failed to write " + featuresPath() +
                                            ", err 28: No space left on device"}));
    }
}

TEST_F(FeaturesTest, GetLooksUpTheFirstMatchingPiece) {
    const struct {
        const char *name;
        const char *text;
        uint64_t feature;
        uint64_t value;
    } cases[] = {
        {"present", "10:1\n", 0x10, 1},
        {"absent reads as 0", "10:1\n", 0x11, 0},
        {"value 0", "10:0\n", 0x10, 0},
        {"no line end", "10:1", 0x10, 1},
        {"empty attribute", "", 0x10, 0},
        {"non-pairs skipped", "junk\n5\n:7\n10:\n10:1\n", 0x10, 1},
        {"first occurrence wins", "10:1\n10:2\n", 0x10, 1},
        {"later line", "1:a\n2:b\n3:c\n", 0x3, 0xC},
        {"identifier compared in 64 bits", "100000010:7\n10:3\n", 0x10, 3},
        {"full 64-bit pair", "ffffffffffffffff:1\n", 0xFFFFFFFFFFFFFFFFull, 1},
        {"long line cut after 19", "0123456789abcdef:1234\n", 0x0123456789ABCDEFull, 0x12},
        {"rest of a cut line holds one number", "0123456789abcdef:1234\n34:5\n", 0x34, 5},
        {"prefix, blanks and signs", " 0x10: -1\n", 0x10, 0xFFFFFFFFFFFFFFFFull},
        {"blank before the colon is no pair", "10 :1\n10:2\n", 0x10, 2},
        {"0x without digits is no pair", "0x:5\n0:6\n", 0x0, 6},
        // A number beyond 64 bits makes no pair rather than a saturated one.
        {"identifier beyond 64 bits", "10000000000000000:1\n", 0xFFFFFFFFFFFFFFFFull, 0},
        {"value beyond 64 bits", "1:10000000000000000\n1:2\n", 0x1, 2},
        {"rest of a cut line is its own piece", "zzzzzzzzzzzzzzzzzzz10:5\n", 0x10, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        driver.write("features", c.text);
        LogCapture log;
        uint64_t value = kUntouched;
        EXPECT_EQ(getFeature(c.feature, &value), WLC_OK);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(log.text(), "");
    }
}

// Reading needs no charger: nothing looks at serial_number.
TEST_F(FeaturesTest, GetWorksWithoutCharger) {
    driver.write("features", "10:1\n");
    LogCapture log;
    uint64_t value = kUntouched;
    EXPECT_EQ(getFeature(0x10, &value), WLC_OK);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(log.text(), "");
}

TEST_F(FeaturesTest, GetFailuresLeaveTheValue) {
    const struct {
        const char *name;
        void (*make)(const wlctest::DriverDir &);
        WlcStatus status;
    } cases[] = {
        {"missing", [](const wlctest::DriverDir &d) { d.remove("features"); }, WLC_ERR_NOT_FOUND},
        {"exists but does not open",
         [](const wlctest::DriverDir &d) { wlctest::makeExistingUnopenable(d.path("features")); },
         WLC_ERR_INVALID},
        {"read error", [](const wlctest::DriverDir &d) { d.makeUnopenable("features"); }, WLC_ERR_IO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        driver.remove("features");
        c.make(driver);
        LogCapture log;
        uint64_t value = kUntouched;
        EXPECT_EQ(getFeature(0x10, &value), c.status);
        EXPECT_EQ(value, kUntouched);
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(FeaturesTest, GetRefusesNullValue) {
    driver.write("features", "10:1\n");
    EXPECT_EQ(getFeature(0x10, nullptr), WLC_ERR_INVALID);
}

TEST(Features, BeforeSetUp) {
    LogCapture log;
    uint64_t value = kUntouched;
    EXPECT_EQ(getFeature(0x10, &value), WLC_ERR_NOT_FOUND);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(setFeature(0x10, 0x1), WLC_ERR_NOT_FOUND);
    EXPECT_EQ(log.text(), logText(Lines{"E/wlcproto: Cannot find (no path: initWlcProto has not run)"}));
}

}  // namespace
