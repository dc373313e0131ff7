// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transport/monotonic_clock.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/exchange.h"
#include "support/failing_clock.h"
#include "support/log_capture.h"

namespace {

using Lines = std::vector<std::string>;

// Checks getMonotonicTimeMs against the test's own clock readings, then with a clock that fails,
// where the result is 0 and one error line is logged.
TEST(MonotonicClock, IsTheMonotonicClockInMilliseconds) {
    const double before = wlctest::monotonicMs();
    const uint64_t now = wlc::getMonotonicTimeMs();
    const double after = wlctest::monotonicMs();
    // The result holds whole milliseconds, so it may lie just under the earlier reading: 100.7 can
    // come back as 100, which still passes against 99.7.
    EXPECT_GE(static_cast<double>(now), before - 1);
    EXPECT_LE(static_cast<double>(now), after);
}

TEST(MonotonicClock, UnreadableClockIsLoggedAndReadsZero) {
    wlctest::LogCapture log;
    wlctest::FailingClock clock;
    EXPECT_EQ(wlc::getMonotonicTimeMs(), 0u);
    EXPECT_EQ(clock.failures(), 1);
    EXPECT_EQ(log.lines(), Lines{"E/wlcproto: Error: clock_getime() failed!!"});
}

}  // namespace
