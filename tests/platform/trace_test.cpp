// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "platform/trace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/exchange.h"
#include "support/library_test.h"
#include "wlcproto.h"

// Trace slices exist only with the Android face; with the host face the
// markers compile to nothing.
#ifdef WLC_ANDROID_FACE

#include "support/trace_recorder.h"

namespace {

using Events = std::vector<std::string>;
using wlctest::bytes;

// Runs requests against a staged driver directory and compares the trace slices they leave with an
// exact list of begin ("B name") and end ("E") events. The fixture stages an answer and turns the
// HAL tag on; a test then clears the recorder right before the call it checks, so earlier events
// do not count. The sequence number and the pacing deadline live as long as the process, so most
// tests run each row in a fresh one, where the staged answer for sequence 1 fits.
const uint8_t kPayload[] = {0x01, 0x02};
// The answer to the first frame of a fresh process (sequence 1, type 5).
const std::string kAnswer = bytes({0x25, 0x03, 0xAA, 0xBB, 0xCC, 0xF7});

// The timeout ends up in the name of the rxdone slice, so the callers choose values they can
// recognise there.
WlcStatus prop(int32_t timeoutMs) {
    uint8_t response[16];
    size_t length = sizeof response;
    return sendPropRequest(0x05, kPayload, sizeof kPayload, response, &length, timeoutMs);
}
// This request takes no timeout: both of its waits show the fixed 30000 ms.
WlcStatus bidi() {
    uint8_t response[16];
    size_t length = sizeof response;
    return sendBidiRequest(0x05, kPayload, sizeof kPayload, response, &length);
}
// Type 25 lies in the range this call accepts. The answer is returned as raw bytes, so the same
// staged frame serves here without matching a sequence number.
WlcStatus auth(int32_t timeoutMs) {
    uint8_t response[16];
    size_t length = sizeof response;
    return sendWpcAuthRequest(25, kPayload, sizeof kPayload, response, &length, timeoutMs);
}

class TraceTest : public wlctest::LibraryTest {
protected:
    // The base set-up comes first because it prepares the driver directory written to here.
    // authtype has to exist, or the authentication request would end with WLC_ERR_NOT_FOUND before
    // its first wait.
    void SetUp() override {
        LibraryTest::SetUp();
        driver.write("stream", "0");
        driver.write("authtype", "0");
        wlctest::stageAnswer(driver, kAnswer);
        wlctest::setTracedTags(ATRACE_TAG_HAL);
        wlctest::clearTraceEvents();
    }
    // The tags are switched off before the base tears down, so tracing does not stay on for later
    // tests in this process.
    void TearDown() override {
        wlctest::setTracedTags(0);
        LibraryTest::TearDown();
    }
};

// Each request is one slice, with its done-flag waits nested inside, named
// after the flag and the wait's limit.
TEST_F(TraceTest, EachRequestIsASliceWithItsWaitsInside) {
    struct Case {
        const char *name;
        WlcStatus (*call)();
        Events expected;
    };
    // An "E" closes the innermost open slice, so the last one in each list belongs to the request
    // itself and the two before it to the waits.
    const Case cases[] = {
        {"proprietary",
         [] { return prop(1000); },
         {"B sendPropRequest", "B wait txdone, timeout 30000 ms", "E", "B wait rxdone, timeout 1000 ms", "E",
          "E"}},
        {"bidirectional",
         bidi,
         {"B sendBidiRequest", "B wait txdone, timeout 30000 ms", "E", "B wait rxdone, timeout 30000 ms", "E",
          "E"}},
        {"authentication",
         [] { return auth(500); },
         {"B sendWpcAuthRequest", "B wait txdone, timeout 20000 ms", "E", "B wait rxdone, timeout 500 ms",
          "E", "E"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wlctest::runInFreshProcess([&] {
            wlctest::clearTraceEvents();
            EXPECT_EQ(c.call(), WLC_OK);
            EXPECT_EQ(wlctest::traceEvents(), c.expected);
        });
    }
}

// The pacing sleep of a request that follows another is its own slice.
TEST_F(TraceTest, PacingSleepIsASlice) {
    ASSERT_EQ(prop(1000), WLC_OK);
    // The second request in one process carries sequence 2, so the answer from SetUp would be
    // refused as out of sequence.
    wlctest::stageAnswer(driver, wlctest::answerFrame(2, 0x05, ""));
    wlctest::clearTraceEvents();
    EXPECT_EQ(bidi(), WLC_OK);
    const Events events = wlctest::traceEvents();
    // Eight events are four slices: the request, the pacing sleep and the two waits.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0], "B sendBidiRequest");
    // The length of the sleep depends on the time already gone since the first answer, so only the
    // text around the number is compared.
    EXPECT_EQ(events[1].rfind("B wait pacing, ", 0), 0u) << events[1];
    EXPECT_EQ(events[1].substr(events[1].size() - 3), " ms");
    EXPECT_EQ(events[2], "E");
    EXPECT_EQ(events[3], "B wait txdone, timeout 30000 ms");
}

// Every way out of a request ends what it began.
TEST_F(TraceTest, FailedRequestsEndEverySlice) {
    struct Case {
        const char *name;
        void (*prepare)(const wlctest::DriverDir &);
        WlcStatus expected;
        Events events;
    };
    const Case cases[] = {
        {"not ready",
         [](const wlctest::DriverDir &d) { d.write("wpc_ready", "0\n"); },
         WLC_ERR_IO,
         {"B sendPropRequest", "E"}},
        {"no answer",
         [](const wlctest::DriverDir &d) { d.write("rxdone", "0"); },
         WLC_ERR_TIMEOUT,
         {"B sendPropRequest", "B wait txdone, timeout 30000 ms", "E", "B wait rxdone, timeout 0 ms", "E",
          "E"}},
        {"bad answer",
         [](const wlctest::DriverDir &d) {
             // The header byte 0x25 is right for sequence 1 and type 5, and the length is 0, so
             // the checksum byte is what gets this frame refused.
             wlctest::stageAnswer(d, bytes({0x25, 0x00, 0x00}));
         },
         WLC_ERR_CRC,
         {"B sendPropRequest", "B wait txdone, timeout 30000 ms", "E", "B wait rxdone, timeout 0 ms", "E",
          "E"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wlctest::runInFreshProcess([&] {
            // The driver directory outlives each row's process, so the previous row's changes are
            // undone before this row makes its own.
            driver.remove("wpc_ready");
            wlctest::stageAnswer(driver, kAnswer);
            c.prepare(driver);
            wlctest::clearTraceEvents();
            EXPECT_EQ(prop(0), c.expected);
            EXPECT_EQ(wlctest::traceEvents(), c.events);
        });
    }
}

// With the HAL tag off nothing is traced, whatever else is on.
TEST_F(TraceTest, NothingWhenTheHalTagIsOff) {
    for (uint64_t tags : {uint64_t{0}, uint64_t{ATRACE_TAG_GRAPHICS | ATRACE_TAG_POWER}}) {
        SCOPED_TRACE(tags);
        wlctest::runInFreshProcess([&] {
            wlctest::setTracedTags(tags);
            wlctest::clearTraceEvents();
            EXPECT_EQ(prop(1000), WLC_OK);
            EXPECT_EQ(wlctest::traceEvents(), Events{});
            // An empty list alone would also pass if the recorder were never consulted.
            EXPECT_GT(wlctest::traceTagQueries(), 0) << "the library never asked whether to trace";
        });
    }
}

}  // namespace

#endif  // WLC_ANDROID_FACE
