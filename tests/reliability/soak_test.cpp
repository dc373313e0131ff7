// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// A bounded soak: 260 calls of every kind against the simulator, each under
// a fault drawn at random (fixed seed) from the fault matrix. Every call must
// get the status its row documents; afterwards no descriptor and no memory
// may have grown, and the simulator's trace must show the pacing gap held
// from every answer that moved the deadline to the next paced request.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "reliability/fault_table.h"
#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/monotonic_time.h"
#include "support/sim_harness.h"

namespace wlctest {
namespace {

// About 200 of them paced requests.
constexpr int kCalls = 260;
constexpr unsigned kSeed = 20261231;
constexpr unsigned kHangGuardSeconds = 150;
constexpr double kGapMs = 249.0;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPlainAllocator = false;
#else
constexpr bool kPlainAllocator = true;
#endif
#else
constexpr bool kPlainAllocator = true;
#endif

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct Record {
    const FaultRow *row;
    WlcStatus status;
    long long startNs;
    long long endNs;
};

// Rows that fit a soak: a fault set after set-up, and no 20 s transmit wait.
std::vector<const FaultRow *> soakRows() {
    std::vector<const FaultRow *> rows;
    for (const FaultRow &row : faultMatrix()) {
        if (!row.beforeInit.empty()) continue;
        if (std::find(row.faults.begin(), row.faults.end(), "fault txdone_never") != row.faults.end())
            continue;
        rows.push_back(&row);
    }
    return rows;
}

// The events traced from @p from to @p to; a line that is no event has no time.
std::vector<wlcsim::TraceEvent> eventsWithin(const std::vector<wlcsim::TraceEvent> &trace, long long from,
                                             long long to) {
    std::vector<wlcsim::TraceEvent> out;
    for (const wlcsim::TraceEvent &event : trace) {
        if (event.ev.empty()) continue;
        if (event.tsNs >= from && event.tsNs <= to) out.push_back(event);
    }
    return out;
}

TEST(Soak, MixedCallsUnderRandomFaultsKeepStatusResourcesAndPacing) {
    SimHarness sim;
    ASSERT_TRUE(sim.start()) << sim.error();

    runInFreshProcess([&] {
        armHangGuard(kHangGuardSeconds, "soak");
        ASSERT_EQ(initWlcProto(), 0);
        const std::vector<const FaultRow *> rows = soakRows();
        ASSERT_FALSE(rows.empty());
        std::mt19937 random(kSeed);
        std::uniform_int_distribution<size_t> pick(0, rows.size() - 1);
        std::vector<Record> records;
        records.reserve(kCalls);
        std::map<WlcStatus, int> statuses;
        std::map<std::string, int> kinds;

        LogCapture quiet("silent");
        // Warm up: stdio and the library reach their steady state.
        for (Call call : {Call::kProp, Call::kBidi, Call::kAuth, Call::kPresent, Call::kFwUpdate})
            runCall(call);

        const std::set<int> descriptorsBefore = openDescriptors();
        const size_t heapBefore = mallinfo2().uordblks;
        const long rssBefore = residentKiB();
        const long long soakStart = monotonicNs();

        for (int i = 0; i < kCalls; ++i) {
            const FaultRow &row = *rows[pick(random)];
            // Back to the driver's start-up state: a request that failed
            // after writing authtype leaves the driver expecting an
            // authentication message, and a bidirectional request, which
            // sets no stream, would then go out as one.
            ASSERT_TRUE(sim.command("reset"));
            for (const std::string &command : row.faults)
                ASSERT_TRUE(sim.command(command)) << command;
            Record record{&row, WLC_OK, monotonicNs(), 0};
            record.status = runCall(row.call);
            record.endNs = monotonicNs();
            EXPECT_EQ(record.status, row.status) << "call " << i << ": " << row.name;
            records.push_back(record);
        }
        const double elapsedS = static_cast<double>(monotonicNs() - soakStart) / 1e9;

        const std::set<int> descriptorsAfter = openDescriptors();
        const long heapGrowth = static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heapBefore);
        const long rssGrowth = residentKiB() - rssBefore;
        EXPECT_EQ(descriptorsAfter, descriptorsBefore) << "descriptors grew over the soak";
        if (kPlainAllocator) {
            // Slack for the allocator's own bookkeeping; a leak of a few
            // bytes per call would exceed it.
            EXPECT_LE(heapGrowth, 16 * 1024) << "heap in use grew over the soak";
            EXPECT_LE(rssGrowth, 1024) << "resident memory grew over the soak (KiB)";
        }
        disarmHangGuard();

        // Pacing: from every answer that moved the deadline to the first
        // paced access of every later request, until the next such answer.
        const std::vector<wlcsim::TraceEvent> trace = sim.trace();
        long long answerNs = -1;
        double minGapMs = 1e9;
        int pairs = 0;
        for (const Record &record : records) {
            ++statuses[record.status];
            ++kinds[callName(record.row->call)];
            if (!isPacedRequest(record.row->call)) continue;
            const std::vector<wlcsim::TraceEvent> events = eventsWithin(trace, record.startNs, record.endNs);
            const long long first = firstPacedAccessNs(events);
            if (answerNs >= 0 && first >= 0) {
                const double gapMs = static_cast<double>(first - answerNs) / 1e6;
                minGapMs = std::min(minGapMs, gapMs);
                ++pairs;
                EXPECT_GE(gapMs, kGapMs) << record.row->name << " started inside the pacing gap";
            }
            if (record.row->deadline == Deadline::kMoved) answerNs = lastDriverAccessNs(events);
        }
        EXPECT_GT(pairs, kCalls / 4) << "too few paced pairs to say anything";

        std::string kindText, statusText;
        for (const auto &[name, count] : kinds)
            kindText += " " + name + "=" + std::to_string(count);
        for (const auto &[status, count] : statuses) {
            statusText += " " + std::to_string(status) + ":" + std::to_string(count);
        }
        printf("soak: %d calls in %.1f s, seed %u;%s\n", kCalls, elapsedS, kSeed, kindText.c_str());
        printf("soak: statuses%s\n", statusText.c_str());
        printf("soak: pacing gap min %.1f ms over %d pairs; descriptors %+ld; heap %+ld B; rss %+ld KiB%s\n",
               minGapMs, pairs,
               static_cast<long>(descriptorsAfter.size()) - static_cast<long>(descriptorsBefore.size()),
               heapGrowth, rssGrowth, kPlainAllocator ? "" : " (sanitizer allocator: memory not judged)");
        fflush(stdout);
    });
}

}  // namespace
}  // namespace wlctest
