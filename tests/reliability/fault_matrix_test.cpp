// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Every injected fault of the simulator against each request kind and the
// status calls, one row per cell: the status, the exact lines at info
// priority and above, no descriptor left open, a bounded run time, and the
// pacing deadline moved or kept, seen in the simulator's trace as the gap
// between the call's last driver access and the first paced access of the
// request that follows it.

#include <ctime>
#include <ostream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "reliability/fault_table.h"
#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/monotonic_time.h"
#include "support/sim_harness.h"

namespace wlctest {

void PrintTo(const FaultRow &row, std::ostream *out) { *out << row.name; }

namespace {

// Generous: the slowest row waits out the 20 s transmit wait.
constexpr unsigned kHangGuardSeconds = 60;
constexpr double kGapMs = 249.0;
// A request after a call that left the deadline alone starts at once; this
// is far above what it takes and far below the gap.
constexpr double kNoWaitMs = 200.0;

std::vector<wlcsim::TraceEvent> traceBetween(const SimHarness &sim, size_t from, size_t to) {
    std::vector<wlcsim::TraceEvent> events = sim.trace(from);
    if (events.size() > to - from) events.resize(to - from);
    return events;
}

class FaultMatrix : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultMatrix, StatusLogDescriptorsAndPacing) {
    const FaultRow &row = GetParam();
    SimHarness sim;
    ASSERT_TRUE(sim.start()) << sim.error();
    for (const std::string &command : row.beforeInit)
        ASSERT_TRUE(sim.command(command)) << command;

    // A fresh process: no request has set the deadline yet, and the first
    // frame carries sequence number 1.
    runInFreshProcess([&] {
        armHangGuard(kHangGuardSeconds, row.name);
        ASSERT_EQ(initWlcProto(), 0);
        for (const std::string &command : row.faults)
            ASSERT_TRUE(sim.command(command)) << command;

        const size_t callStart = sim.traceMark();
        WlcStatus status;
        std::vector<std::string> lines;
        {
            LogCapture log;
            DescriptorLeakCheck leaks;
            status = runCall(row.call);
            lines = log.lines();
        }
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(noticeLines(lines), expandPaths(row.lines, sim));
        const size_t callEnd = sim.traceMark();

        // The driver recovers and the next request goes through, once a
        // send that the call left going out (its txdone could not be
        // waited on) has ended: until then the driver refuses a new one.
        ASSERT_TRUE(sim.command("clear"));
        for (int i = 0; i < 200 && sim.state().value("sending", false); ++i)
            usleep(5000);
        ASSERT_FALSE(sim.state().value("sending", false))
            << "the send the call left going out did not end in 1 s";
        const size_t probeStart = sim.traceMark();
        long long probeCalledNs = 0;
        {
            LogCapture quiet;
            DescriptorLeakCheck leaks;
            probeCalledNs = monotonicNs();
            EXPECT_EQ(runCall(Call::kProp), WLC_OK) << "the request after the fault was cleared";
        }
        disarmHangGuard();

        const long long next = firstPacedAccessNs(sim.trace(probeStart));
        ASSERT_GE(next, 0) << "the next request reached no attribute";
        if (row.deadline == Deadline::kMoved) {
            // Measured from the answer read, the last access of the call.
            const long long answer = lastDriverAccessNs(traceBetween(sim, callStart, callEnd));
            ASSERT_GE(answer, 0) << "the call read no answer";
            EXPECT_GE(static_cast<double>(next - answer) / 1e6, kGapMs)
                << "the next request did not wait out the gap from this answer";
        } else {
            // Nothing set a deadline before this call, so unless the call
            // set one, the next request starts at once: measured from its own
            // start, so that the round trip of the `clear` command (slow
            // under emulation and on a loaded machine) does not count.
            EXPECT_LT(static_cast<double>(next - probeCalledNs) / 1e6, kNoWaitMs)
                << "the call moved the pacing deadline";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(AllFaults, FaultMatrix, ::testing::ValuesIn(faultMatrix()),
                         [](const ::testing::TestParamInfo<FaultRow> &info) { return info.param.name; });

}  // namespace
}  // namespace wlctest
