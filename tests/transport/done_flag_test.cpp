// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transport/done_flag.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/exchange.h"
#include "support/failing_clock.h"
#include "support/library_test.h"
#include "support/signal_timer.h"
#include "support/special_files.h"

namespace {

using Lines = std::vector<std::string>;
using wlc::pollFile;
using wlctest::LogCapture;
using wlctest::monotonicMs;

class DoneFlagTest : public wlctest::LibraryTest {
protected:
    std::string flagPath() const { return driver.path("txdone"); }
};

struct FlagCase {
    const char *name;
    std::string content;
    WlcStatus status;
};

// A plain file never signals, so a flag that is not already '1' waits out
// the (zero) timeout and asks for a channel reset.
TEST_F(DoneFlagTest, OnlyALeadingOneIsDone) {
    const FlagCase cases[] = {
        {"1", "1", WLC_OK},
        {"1 and a line end", "1\n", WLC_OK},
        {"1 and more digits", "10", WLC_OK},
        {"0", "0\n", WLC_ERR_TIMEOUT},
        {"empty", "", WLC_ERR_TIMEOUT},
        {"1 not first", "01", WLC_ERR_TIMEOUT},
        {"Y is no done flag", "Y", WLC_ERR_TIMEOUT},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.name);
        driver.remove("ccreset");
        driver.write("txdone", c.content);
        LogCapture log;
        EXPECT_EQ(pollFile(flagPath().c_str(), 0), c.status);
        if (c.status == WLC_OK) {
            EXPECT_FALSE(driver.exists("ccreset")) << "reset requested for a done flag";
            EXPECT_EQ(log.lines(), Lines{});
        } else {
            EXPECT_EQ(driver.read("ccreset"), "1");
            EXPECT_EQ(log.lines(), Lines{"I/wlcproto: Run ccreset done"});
        }
    }
}

TEST_F(DoneFlagTest, UnopenableFlagFailsWithoutReset) {
    LogCapture log;
    EXPECT_EQ(pollFile(flagPath().c_str(), 0), WLC_ERR_IO);
    EXPECT_EQ(log.lines(), Lines{"E/wlcproto: Cannot read: " + flagPath()});
    EXPECT_FALSE(driver.exists("ccreset"));
}

TEST_F(DoneFlagTest, FailedResetIsReportedAndStillTimesOut) {
    struct ResetCase {
        const char *name;
        void (*prepare)(const wlctest::DriverDir &);
        const char *logBeforePath;
        const char *logAfterPath;
    };
    const ResetCase cases[] = {
        {"ccreset cannot be opened", [](const wlctest::DriverDir &d) { d.makeUnopenable("ccreset"); },
         "E/wlcproto: Cannot open ccreset path: ", ""},
        {"ccreset refuses the store",
         [](const wlctest::DriverDir &d) { wlctest::makeRefusingWrites(d.path("ccreset")); },
         "E/wlcproto: Failed to write ", ", err 28: No space left on device"},
    };
    driver.write("txdone", "0");
    for (const ResetCase &c : cases) {
        SCOPED_TRACE(c.name);
        driver.remove("ccreset");
        c.prepare(driver);
        LogCapture log;
        EXPECT_EQ(pollFile(flagPath().c_str(), 0), WLC_ERR_TIMEOUT);
        EXPECT_EQ(log.lines(), Lines{c.logBeforePath + driver.path("ccreset") + c.logAfterPath});
    }
}

// Signals that interrupt the wait neither end it early nor turn it into a
// poll failure: the wait runs its whole timeout and then resets the channel.
TEST_F(DoneFlagTest, SignalsDoNotCutTheWaitShort) {
    constexpr int kTimeoutMs = 60;
    driver.write("txdone", "0");
    LogCapture log;
    wlctest::SignalTimer signals(10);
    const double start = monotonicMs();
    const WlcStatus status = pollFile(flagPath().c_str(), kTimeoutMs);
    const double elapsed = monotonicMs() - start;
    signals.stop();

    EXPECT_EQ(status, WLC_ERR_TIMEOUT);
    EXPECT_GE(signals.delivered(), 1) << "no signal landed in the wait";
    EXPECT_GE(elapsed, kTimeoutMs - 1);
    EXPECT_EQ(driver.read("ccreset"), "1");
    EXPECT_EQ(log.lines(), Lines{"I/wlcproto: Run ccreset done"});
}

// Without a clock an interrupted wait cannot tell how much is left: it
// ends as a wait that ran out, at the first signal, instead of starting
// over for as long as signals keep coming.
TEST_F(DoneFlagTest, UnreadableClockEndsAnInterruptedWait) {
    constexpr int kTimeoutMs = 5000;
    driver.write("txdone", "0");
    LogCapture log;
    WlcStatus status;
    double elapsedMs;
    int delivered;
    {
        wlctest::FailingClock clock;
        wlctest::SignalTimer signals(10);
        const auto start = std::chrono::steady_clock::now();
        status = pollFile(flagPath().c_str(), kTimeoutMs);
        elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        signals.stop();
        delivered = signals.delivered();
    }
    EXPECT_EQ(status, WLC_ERR_TIMEOUT);
    EXPECT_GE(delivered, 1);
    EXPECT_LT(elapsedMs, kTimeoutMs) << "the wait ran its whole timeout";
    EXPECT_EQ(driver.read("ccreset"), "1");
    EXPECT_EQ(log.lines(),
              (Lines{"E/wlcproto: Error: clock_getime() failed!!", "I/wlcproto: Run ccreset done"}));
}

}  // namespace
