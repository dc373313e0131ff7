// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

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
using wlctest::runInFreshProcess;

class IdentityTest : public wlctest::LibraryTest {
protected:
    std::string serialPath() const { return driver.powerSupplyDir() + "/serial_number"; }
    void writeSerial(const std::string &text) const { driver.writePowerSupply("serial_number", text); }
};

struct ReadCase {
    const char *name;
    std::string text;
    WlcStatus status;
    uint32_t value;
    uint8_t type;
    Lines log;  // "%s" stands for the attribute's path
};

std::string withPath(std::string line, const std::string &path) {
    size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, path);
    return line;
}

Lines withPath(const Lines &lines, const std::string &path) {
    Lines result;
    for (const std::string &line : lines)
        result.push_back(withPath(line, path));
    return result;
}

// Each row runs in a fresh process: whether the value is logged depends on
// the one remembered from earlier calls.
TEST_F(IdentityTest, SerialNumberReadings) {
    const uint32_t kUntouched = 0xDEADBEEF;
    const ReadCase cases[] = {
        {"eight digits",
         "12345678\n",
         WLC_OK,
         0x12345678,
         0x12,
         {"D/wlcproto: val=12345678 type=12 serial=12345678"}},
        {"zero logs nothing at first", "0\n", WLC_OK, 0, 7, {}},
        {"no hex digit", "xyz\n", WLC_OK, 0, 7, {}},
        {"0x prefix and upper case",
         "0x1A2B3C4D\n",
         WLC_OK,
         0x1A2B3C4D,
         0x1A,
         {"D/wlcproto: val=1a2b3c4d type=1a serial=0x1A2B3C4D"}},
        {"leading blanks",
         "  ff000001\n",
         WLC_OK,
         0xFF000001,
         0xFF,
         {"D/wlcproto: val=ff000001 type=ff serial=  ff000001"}},
        {"digits stop at a non-digit",
         "00c0ffeeg1\n",
         WLC_OK,
         0xC0FFEE,
         0x00,
         {"D/wlcproto: val=c0ffee type=0 serial=00c0ffeeg1"}},
        {"minus sign wraps",
         "-1\n",
         WLC_OK,
         0xFFFFFFFF,
         0xFF,
         {"D/wlcproto: val=ffffffffffffffff type=ff serial=-1"}},
        {"no line end: last digit dropped",
         "12345678",
         WLC_OK,
         0x1234567,
         0x01,
         {"D/wlcproto: val=1234567 type=1 serial=1234567"}},
        {"more than eight digits",
         "123456789abc\n",
         WLC_OK,
         0x56789ABC,
         0x56,
         {"D/wlcproto: val=123456789abc type=56 serial=123456789abc"}},
        {"line cut after 19 characters",
         "00000000000ABCDEF12345\n",
         WLC_OK,
         0xABCDEF1,
         0x0A,
         {"D/wlcproto: val=abcdef1 type=a serial=00000000000ABCDEF1"}},
        {"line end only", "\n", WLC_OK, 0, 7, {}},
        {"null", "(null)\n", WLC_ERR_IO, kUntouched, 0xEE, {"E/wlcproto: Serial is null"}},
        {"null with more after it", "(null)x\n", WLC_OK, 0, 7, {}},
        {"null without line end", "(null)", WLC_OK, 0, 7, {}},
        {"text starts with a NUL",
         std::string("\0"
                     "12\n",
                     4),
         WLC_ERR_IO,
         kUntouched,
         0xEE,
         {"E/wlcproto: Serial is invalid"}},
        {"empty attribute",
         "",
         WLC_ERR_IO,
         kUntouched,
         0xEE,
         {"E/wlcproto: Failed to get serial %s, err 0: Success"}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        writeSerial(c.text);
        runInFreshProcess([&] {
            wlctest::DescriptorLeakCheck leakCheck;
            LogCapture log;
            uint8_t type = 0xEE;
            uint32_t value = kUntouched;
            EXPECT_EQ(isDevicePresent(&type, &value), c.status);
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(log.text(), logText(withPath(c.log, serialPath())));
        });
    }
}

TEST_F(IdentityTest, SerialNumberThatCannotBeRead) {
    struct Case {
        const char *name;
        bool directory;  // else missing
        std::string line;
    };
    const Case cases[] = {
        {"missing", false, "E/wlcproto: Failed to open %s, err 2: No such file or directory"},
        {"read error", true, "E/wlcproto: Failed to get serial %s, err 21: Is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.directory) {
            ASSERT_EQ(mkdir(serialPath().c_str(), 0755), 0);
        }
        LogCapture log;
        uint8_t type = 0xEE;
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(isDevicePresent(&type, &value), WLC_ERR_IO);
        EXPECT_EQ(type, 0xEE);
        EXPECT_EQ(value, 0xDEADBEEFu);
        EXPECT_EQ(log.text(), logText(Lines{withPath(c.line, serialPath())}));
    }
}

// The remembered value is compared and kept in 64 bits, survives a failed
// read and a second set-up, and a change back to 0 is logged.
TEST_F(IdentityTest, SerialValueIsLoggedOncePerChange) {
    struct Step {
        const char *text;  // nullptr: attribute removed
        bool reinit;
        WlcStatus status;
        Lines log;
    };
    const Step steps[] = {
        {"12345678\n", false, WLC_OK, {"D/wlcproto: val=12345678 type=12 serial=12345678"}},
        {"12345678\n", false, WLC_OK, {}},
        {"100000001\n", false, WLC_OK, {"D/wlcproto: val=100000001 type=0 serial=100000001"}},
        {"100000001\n", false, WLC_OK, {}},
        {"200000001\n", false, WLC_OK, {"D/wlcproto: val=200000001 type=0 serial=200000001"}},
        {nullptr, false, WLC_ERR_IO, {"E/wlcproto: Failed to open %s, err 2: No such file or directory"}},
        {"(null)\n", false, WLC_ERR_IO, {"E/wlcproto: Serial is null"}},
        {"200000001\n", false, WLC_OK, {}},
        {"200000001\n", true, WLC_OK, {}},
        {"0\n", false, WLC_OK, {"D/wlcproto: val=0 type=7 serial=0"}},
    };
    int index = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(index++);
        if (step.text == nullptr) {
            unlink(serialPath().c_str());
        } else {
            writeSerial(step.text);
        }
        if (step.reinit) {
            ASSERT_EQ(driver.init(), 0);
        }
        LogCapture log;
        uint8_t type = 0;
        uint32_t value = 0;
        EXPECT_EQ(isDevicePresent(&type, &value), step.status);
        EXPECT_EQ(log.text(), logText(withPath(step.log, serialPath())));
    }
}

TEST_F(IdentityTest, ManufacturerCodeReadings) {
    struct Case {
        const char *name;
        std::string text;  // "<missing>": no attribute; "<dir>": read error
        WlcStatus status;
        uint32_t code;
        Lines log;
    };
    const uint32_t kUntouched = 0xDEADBEEF;
    const Case cases[] = {
        {"hex code", "1234\n", WLC_OK, 0x1234, {"D/wlcproto: ptmc=0x1234"}},
        {"upper case", "00AB\n", WLC_OK, 0xAB, {"D/wlcproto: ptmc=0xab"}},
        {"zero logs nothing at first", "0\n", WLC_OK, 0, {}},
        {"null is not special", "(null)\n", WLC_OK, 0, {}},
        {"no line end", "abcd", WLC_OK, 0xABC, {"D/wlcproto: ptmc=0xabc"}},
        {"low 32 bits", "1ffffffff\n", WLC_OK, 0xFFFFFFFF, {"D/wlcproto: ptmc=0xffffffff"}},
        {"text starts with a NUL",
         std::string("\0"
                     "1\n",
                     3),
         WLC_ERR_IO,
         kUntouched,
         {"E/wlcproto: ptmc is invalid"}},
        {"empty attribute",
         "",
         WLC_ERR_IO,
         kUntouched,
         {"E/wlcproto: Failed to get ptmc %s, err 0: Success"}},
        {"missing",
         "<missing>",
         WLC_ERR_IO,
         kUntouched,
         {"E/wlcproto: Failed to open %s, err 2: No such file or directory"}},
        {"read error",
         "<dir>",
         WLC_ERR_IO,
         kUntouched,
         {"E/wlcproto: Failed to get ptmc %s, err 21: Is a directory"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text == "<missing>") {
            driver.remove("ptmc_id");
        } else if (c.text == "<dir>") {
            driver.makeUnopenable("ptmc_id");
        } else {
            driver.remove("ptmc_id");
            driver.write("ptmc_id", c.text);
        }
        runInFreshProcess([&] {
            wlctest::DescriptorLeakCheck leakCheck;
            LogCapture log;
            uint32_t code = kUntouched;
            EXPECT_EQ(getPTMC(&code), c.status);
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(log.text(), logText(withPath(c.log, driver.path("ptmc_id"))));
        });
    }
}

TEST_F(IdentityTest, ManufacturerCodeIsLoggedOncePerChangeOfAll64Bits) {
    const struct {
        const char *text;
        uint32_t code;
        Lines log;
    } steps[] = {
        {"1234\n", 0x1234, {"D/wlcproto: ptmc=0x1234"}},      {"1234\n", 0x1234, {}},
        {"100001234\n", 0x1234, {"D/wlcproto: ptmc=0x1234"}}, {"100001234\n", 0x1234, {}},
        {"1234\n", 0x1234, {"D/wlcproto: ptmc=0x1234"}},
    };
    int index = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(index++);
        driver.write("ptmc_id", step.text);
        LogCapture log;
        uint32_t code = 0;
        EXPECT_EQ(getPTMC(&code), WLC_OK);
        EXPECT_EQ(code, step.code);
        EXPECT_EQ(log.text(), logText(step.log));
    }
}

TEST_F(IdentityTest, QiIdIsWrittenAsDecimalWithoutLineEnd) {
    const struct {
        uint16_t id;
        const char *text;
    } cases[] = {{0, "0"}, {7, "7"}, {4660, "4660"}, {65535, "65535"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        driver.write("qiid", "9999999999");
        LogCapture log;
        EXPECT_EQ(setQiId(c.id), WLC_OK);
        EXPECT_EQ(driver.read("qiid"), c.text);
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(IdentityTest, QiIdThatCannotBeStored) {
    const std::string path = driver.path("qiid");
    {
        SCOPED_TRACE("cannot be opened");
        driver.makeUnopenable("qiid");
        LogCapture log;
        EXPECT_EQ(setQiId(4660), WLC_ERR_IO);
        EXPECT_EQ(log.text(), logText(Lines{"E/wlcproto: Cannot open for write: " + path}));
    }
    {
        SCOPED_TRACE("driver refuses the value");
        driver.remove("qiid");
        wlctest::makeRefusingWrites(path);
        LogCapture log;
        EXPECT_EQ(setQiId(4660), WLC_ERR_IO);
        EXPECT_EQ(log.text(), logText(Lines{"E/wlcproto: Failed to write " + path +
                                            ", err 28: No space left on device"}));
    }
}

TEST_F(IdentityTest, NullOutputsAreRefused) {
    writeSerial("12345678\n");
    driver.write("ptmc_id", "1234\n");
    LogCapture log;
    uint8_t type = 0xEE;
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(isDevicePresent(nullptr, &value), WLC_ERR_INVALID);
    EXPECT_EQ(isDevicePresent(&type, nullptr), WLC_ERR_INVALID);
    EXPECT_EQ(getPTMC(nullptr), WLC_ERR_INVALID);
    EXPECT_EQ(type, 0xEE);
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(log.text(), "");
}

// Without set-up no path exists: each operation takes its missing-attribute
// road.
TEST(Identity, BeforeSetUp) {
    LogCapture log;
    uint8_t type = 0xEE;
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(isDevicePresent(&type, &value), WLC_ERR_IO);
    EXPECT_EQ(getPTMC(&value), WLC_ERR_IO);
    EXPECT_EQ(setQiId(1), WLC_ERR_IO);
    EXPECT_EQ(type, 0xEE);
    EXPECT_EQ(value, 0xDEADBEEFu);
    const std::string notOpened =
        "E/wlcproto: Failed to open (no path: initWlcProto has not run), err 2: No such file or directory";
    EXPECT_EQ(log.text(),
              logText(Lines{notOpened, notOpened,
                            "E/wlcproto: Cannot open for write: (no path: initWlcProto has not run)"}));
}

}  // namespace
