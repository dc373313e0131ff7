// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The event spool gives events back in written order whether they stayed
// in memory or went through sorted runs on disk, with every field intact.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_spool.h"

namespace {

using wlctimeline::TimedEvent;

TimedEvent slice(double ts, int tid, long long start, long long dur, int phase, uint64_t seq,
                 std::string name) {
    TimedEvent e;
    e.ts = ts;
    e.tid = tid;
    e.startNs = start;
    e.durNs = dur;
    e.phase = phase;
    e.seq = seq;
    e.name = std::move(name);
    e.args = "{\"k\":\"" + e.name + "\"}";
    return e;
}

TimedEvent instant(double ts, int tid, uint64_t seq, std::string name) {
    TimedEvent e;
    e.ts = ts;
    e.instant = true;
    e.tid = tid;
    e.seq = seq;
    e.name = std::move(name);
    return e;
}

// Made in this order; the names give the written order.
std::vector<TimedEvent> made() {
    return {
        instant(5.0, 10, 0, "i"),
        slice(5.0, 11, 5000, 10, 0, 0, "g"),
        slice(5.0, 10, 5000, 10, 1, 0, "f"),  // a request's, after the step's of the same track and time
        slice(5.0, 10, 5000, 10, 0, 1, "e"),
        slice(5.0, 10, 5000, 90, 0, 2, "d"),  // longer first
        instant(5.0, 3, 1, std::string("j\0\xff", 3)),
        slice(-1.5, 12, -1500, -4, 0, 3, "a"),  // before the session's start
        slice(2.0, 1, 2000, 0, 1, 1, ""),
        instant(2.0, 3, 2, "c"),
        slice(9.0, 10, 9000, 1, 0, 4, "k"),
    };
}

const char *const kWritten[] = {"a", "", "c", "d", "e", "f", "g", "i", "j", "k"};

TEST(EventSpool, GivesEventsBackInWrittenOrderFromMemoryOrFromRuns) {
    for (size_t run : {1, 3, 4, 1000}) {
        SCOPED_TRACE("run of " + std::to_string(run));
        wlctimeline::EventSpool spool(run);
        // Twice: a drained spool starts afresh for the next session.
        for (int session = 0; session < 2; ++session) {
            for (TimedEvent &e : made())
                spool.add(std::move(e));
            std::vector<TimedEvent> out;
            spool.drain([&](const TimedEvent &e) { out.push_back(e); });
            ASSERT_EQ(out.size(), std::size(kWritten));
            for (size_t i = 0; i < out.size(); ++i) {
                const std::string want = i == 8 ? std::string("j\0\xff", 3) : kWritten[i];
                EXPECT_EQ(out[i].name, want) << i;
            }
            const TimedEvent &a = out[0];
            EXPECT_EQ(a.ts, -1.5);
            EXPECT_FALSE(a.instant);
            EXPECT_EQ(a.tid, 12);
            EXPECT_EQ(a.startNs, -1500);
            EXPECT_EQ(a.durNs, -4);
            EXPECT_EQ(a.args, "{\"k\":\"a\"}");
            EXPECT_EQ(out[5].phase, 1);
            EXPECT_TRUE(out[8].instant);
            EXPECT_EQ(out[8].args, "");
        }
    }
}

}  // namespace
