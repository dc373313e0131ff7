// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/library_test.h"
#include "support/log_lines.h"
#include "wlcproto.h"

namespace {

using Lines = std::vector<std::string>;
using wlctest::LogCapture;
using wlctest::logText;
using wlctest::runInFreshProcess;

struct Reading {
    WlcStatus status;
    uint8_t state;
    int8_t percentage;
    int32_t x;
    int32_t y;
};

bool operator==(const Reading &a, const Reading &b) {
    return a.status == b.status && a.state == b.state && a.percentage == b.percentage && a.x == b.x &&
           a.y == b.y;
}

std::ostream &operator<<(std::ostream &out, const Reading &r) {
    return out << "{status " << r.status << ", state " << int{r.state} << ", percentage " << int{r.percentage}
               << ", x " << r.x << ", y " << r.y << "}";
}

// Outputs start from values the library never writes, so that each one
// the call leaves alone shows.
Reading readAlignment() {
    Reading r{-99, 0x55, 0x55, 0x5555, 0x5555};
    r.status = getWLCAlignment(&r.state, &r.percentage, &r.x, &r.y);
    return r;
}

constexpr uint8_t kNone = ALIGNMENT_STATE_NONE;
const Reading kNothingRead{WLC_ERR_INVALID, kNone, -1, -1, -1};

using AlignmentTest = wlctest::LibraryTest;

// One call on a freshly loaded library, whose remembered state is 0: a
// first "..." logs no state line.
TEST_F(AlignmentTest, Readings) {
    struct Case {
        const char *name;
        std::string text;
        Reading expected;
        Lines log;
    };
    const Case cases[] = {
        {"OK", "OK\n", {WLC_OK, ALIGNMENT_STATE_OK, -1, -1, -1}, {"D/wlcproto: Alignment state: 2"}},
        {"OK with more",
         "OKAY",
         {WLC_OK, ALIGNMENT_STATE_OK, -1, -1, -1},
         {"D/wlcproto: Alignment state: 2"}},
        {"dots", "...\n", {WLC_OK, ALIGNMENT_STATE_DOTS, -1, -1, -1}, {}},
        {"M2C", "M2C\n", {WLC_OK, ALIGNMENT_STATE_M2C, -1, -1, -1}, {"D/wlcproto: Alignment state: 1"}},
        {"M2C with more",
         "M2Cxyz\n",
         {WLC_OK, ALIGNMENT_STATE_M2C, -1, -1, -1},
         {"D/wlcproto: Alignment state: 1"}},
        {"percentage",
         "75\n",
         {WLC_OK, ALIGNMENT_STATE_OK, 75, -1, -1},
         {"D/wlcproto: Alignment percentage: 75", "D/wlcproto: Alignment state: 2"}},
        {"percentage 0",
         "0\n",
         {WLC_OK, ALIGNMENT_STATE_OK, 0, -1, -1},
         {"D/wlcproto: Alignment percentage: 0", "D/wlcproto: Alignment state: 2"}},
        {"percentage low 8 bits",
         "300\n",
         {WLC_OK, ALIGNMENT_STATE_OK, 44, -1, -1},
         {"D/wlcproto: Alignment percentage: 44", "D/wlcproto: Alignment state: 2"}},
        {"percentage is signed",
         "200\n",
         {WLC_OK, ALIGNMENT_STATE_OK, -56, -1, -1},
         {"D/wlcproto: Alignment percentage: -56", "D/wlcproto: Alignment state: 2"}},
        {"percentage digits stop",
         "42%\n",
         {WLC_OK, ALIGNMENT_STATE_OK, 42, -1, -1},
         {"D/wlcproto: Alignment percentage: 42", "D/wlcproto: Alignment state: 2"}},
        {"X-Y pair",
         "(12,-5)\n",
         {WLC_OK, ALIGNMENT_STATE_OK, -1, 12, -5},
         {"D/wlcproto: Alignment X: 12", "D/wlcproto: Alignment Y: -5", "D/wlcproto: Alignment state: 2"}},
        {"empty X",
         "(,7)\n",
         {WLC_OK, ALIGNMENT_STATE_OK, -1, 0, 7},
         {"D/wlcproto: Alignment X: 0", "D/wlcproto: Alignment Y: 7", "D/wlcproto: Alignment state: 2"}},
        {"blanks and signs",
         "( -3, +4 junk",
         {WLC_OK, ALIGNMENT_STATE_OK, -1, -3, 4},
         {"D/wlcproto: Alignment X: -3", "D/wlcproto: Alignment Y: 4", "D/wlcproto: Alignment state: 2"}},
        {"X cut to 32 bits",
         "(4294967294,1)\n",
         {WLC_OK, ALIGNMENT_STATE_OK, -1, -2, 1},
         {"D/wlcproto: Alignment X: -2", "D/wlcproto: Alignment Y: 1", "D/wlcproto: Alignment state: 2"}},
        // Parsed at 64 bits on every ABI, then cut: a 32-bit parse would
        // saturate these to -1.
        {"X beyond 32 bits",
         "(4294967296,1)\n",
         {WLC_OK, ALIGNMENT_STATE_OK, -1, 0, 1},
         {"D/wlcproto: Alignment X: 0", "D/wlcproto: Alignment Y: 1", "D/wlcproto: Alignment state: 2"}},
        {"Y beyond 32 bits",
         "(1,4294967302)\n",
         {WLC_OK, ALIGNMENT_STATE_OK, -1, 1, 6},
         {"D/wlcproto: Alignment X: 1", "D/wlcproto: Alignment Y: 6", "D/wlcproto: Alignment state: 2"}},
        {"percentage beyond 32 bits",
         "4294967371\n",
         {WLC_OK, ALIGNMENT_STATE_OK, 75, -1, -1},
         {"D/wlcproto: Alignment percentage: 75", "D/wlcproto: Alignment state: 2"}},
        {"pair cut after 19 characters",
         "(1,0000000000000000099\n",
         {WLC_OK, ALIGNMENT_STATE_OK, -1, 1, 0},
         {"D/wlcproto: Alignment X: 1", "D/wlcproto: Alignment Y: 0", "D/wlcproto: Alignment state: 2"}},
        {"percentage cut after 19 characters",
         "00000000000000000075\n",
         {WLC_OK, ALIGNMENT_STATE_OK, 7, -1, -1},
         {"D/wlcproto: Alignment percentage: 7", "D/wlcproto: Alignment state: 2"}},
        {"X-Y without comma", "(12;5)\n", kNothingRead, {"D/wlcproto: X-Y Alignment invalid"}},
        {"X-Y cut short", "(12", kNothingRead, {"D/wlcproto: X-Y Alignment invalid"}},
        {"minus one", "-1\n", {WLC_ERR_NOT_FOUND, kNone, -1, -1, -1}, {"D/wlcproto: Alignment state: 3"}},
        {"minus twelve begins with -1",
         "-12\n",
         {WLC_ERR_NOT_FOUND, kNone, -1, -1, -1},
         {"D/wlcproto: Alignment state: 3"}},
        {"minus five", "-5\n", kNothingRead, {}},
        {"M2 alone", "M2\n", kNothingRead, {}},
        {"two dots", "..\n", kNothingRead, {}},
        {"line end only", "\n", kNothingRead, {}},
        {"word", "none\n", kNothingRead, {}},
        {"text starts with a NUL", std::string("\0OK\n", 4), kNothingRead, {"E/wlcproto: alignment invalid"}},
        {"empty attribute", "", {WLC_ERR_IO, kNone, -1, -1, -1}, {"E/wlcproto: Error reading alignment"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver.write("alignment", c.text);
        runInFreshProcess([&] {
            wlctest::DescriptorLeakCheck leakCheck;
            LogCapture log;
            EXPECT_EQ(readAlignment(), c.expected);
            EXPECT_EQ(log.text(), logText(c.log));
        });
    }
}

TEST_F(AlignmentTest, AttributeThatCannotBeRead) {
    {
        SCOPED_TRACE("missing: nothing logged");
        LogCapture log;
        EXPECT_EQ(readAlignment(), kNothingRead);
        EXPECT_EQ(log.text(), "");
    }
    {
        SCOPED_TRACE("read error");
        driver.makeUnopenable("alignment");
        LogCapture log;
        EXPECT_EQ(readAlignment(), (Reading{WLC_ERR_IO, kNone, -1, -1, -1}));
        EXPECT_EQ(log.text(), logText(Lines{"E/wlcproto: Error reading alignment"}));
    }
}

// The state line appears once per change; failures and unrecognised texts
// neither log it nor change what is remembered.
TEST_F(AlignmentTest, StateIsLoggedOncePerChange) {
    const struct {
        const char *text;  // nullptr: attribute removed
        WlcStatus status;
        Lines log;
    } steps[] = {
        {"OK\n", WLC_OK, {"D/wlcproto: Alignment state: 2"}},
        {"OK\n", WLC_OK, {}},
        {"80\n", WLC_OK, {"D/wlcproto: Alignment percentage: 80"}},
        {"-1\n", WLC_ERR_NOT_FOUND, {"D/wlcproto: Alignment state: 3"}},
        {"-1\n", WLC_ERR_NOT_FOUND, {}},
        {"...\n", WLC_OK, {"D/wlcproto: Alignment state: 0"}},
        {"junk\n", WLC_ERR_INVALID, {}},
        {"(1;2)\n", WLC_ERR_INVALID, {"D/wlcproto: X-Y Alignment invalid"}},
        {nullptr, WLC_ERR_INVALID, {}},
        {"", WLC_ERR_IO, {"E/wlcproto: Error reading alignment"}},
        {"...\n", WLC_OK, {}},
        {"M2C\n", WLC_OK, {"D/wlcproto: Alignment state: 1"}},
        {"(3,4)\n",
         WLC_OK,
         {"D/wlcproto: Alignment X: 3", "D/wlcproto: Alignment Y: 4", "D/wlcproto: Alignment state: 2"}},
    };
    int index = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(index++);
        if (step.text == nullptr) {
            driver.remove("alignment");
        } else {
            driver.write("alignment", step.text);
        }
        LogCapture log;
        EXPECT_EQ(readAlignment().status, step.status);
        EXPECT_EQ(log.text(), logText(step.log));
    }
    // Set-up leaves the remembered state alone.
    SCOPED_TRACE("after a second set-up");
    ASSERT_EQ(driver.init(), 0);
    LogCapture log;
    EXPECT_EQ(readAlignment().status, WLC_OK);
    EXPECT_EQ(log.text(), logText(Lines{"D/wlcproto: Alignment X: 3", "D/wlcproto: Alignment Y: 4"}));
}

TEST_F(AlignmentTest, NullOutputIsRefused) {
    driver.write("alignment", "(1,2)\n");
    LogCapture log;
    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        Reading r{0, 0x55, 0x55, 0x5555, 0x5555};
        EXPECT_EQ(getWLCAlignment(missing == 0 ? nullptr : &r.state, missing == 1 ? nullptr : &r.percentage,
                                  missing == 2 ? nullptr : &r.x, missing == 3 ? nullptr : &r.y),
                  WLC_ERR_INVALID);
        EXPECT_EQ(r, (Reading{0, 0x55, 0x55, 0x5555, 0x5555}));
    }
    EXPECT_EQ(log.text(), "");
}

TEST(Alignment, BeforeSetUpReadsAsMissing) {
    LogCapture log;
    EXPECT_EQ(readAlignment(), kNothingRead);
    EXPECT_EQ(log.text(), "");
}

}  // namespace
