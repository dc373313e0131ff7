// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Request grouping: each session below is how the library's accesses look
// in a capture; the summary says kind, result, waits and gap in one line.

#include <gtest/gtest.h>

#include <fstream>

#include <string>
#include <vector>

#include "capture_input.h"
#include "request_tracker.h"
#include "session_requests.h"
#include "session_steps.h"
#include "trace_timeline.h"

namespace {

using Lines = std::vector<std::string>;

// A proprietary request answered after 5 ms (txdone) and 10 ms (rxdone).
Lines propRequest(const Lines &answer) {
    // The steps up to the risen rxdone. The waits run from the first read of 0 to the read of 1:
    // txdone from 5 to 10 is 5.0 ms, rxdone from 11 to 21 is 10.0 ms. Steps passed as the answer
    // should therefore start at 22 or later. Values are the hex of what the file held, so 35 is
    // the digit 5, the length of the five-byte frame written to txdata.
    Lines lines = {"0 read wpc_ready 310a",     "1 read rxdata -",   "2 write stream 33",
                   "3 write txdata 250201029c", "4 write txlen 35",  "5 read txdone 30",
                   "10 read txdone 31",         "11 read rxdone 30", "21 read rxdone 31"};
    lines.insert(lines.end(), answer.begin(), answer.end());
    return lines;
}

struct SessionCase {
    const char *name;
    Lines session;
    // Handed to the tracker's constructor. It is false only for the case whose wait ends in a
    // polltimeout step; the cases with wake or reset steps have it true.
    bool driverEvents;
    // One line for each request, in session order, including one still open when the steps run
    // out.
    std::vector<std::string> summaries;
};

// The kind in a summary follows from the steps seen: a session without a wpc_ready read is bidi,
// one that goes on to authtype is auth, and one that goes on to the discard read and stream is
// prop. A session that stops at the readiness check can't be told apart yet, hence "prop or auth".
const std::vector<SessionCase> &cases() {
    // Times in the summaries can be worked out from the steps. The driver's reset ends the rxdone
    // wait at 206.5, not the ccreset write at 206: 206.5 - 6 = 200.5 ms. The poll timeout ends the
    // txdone wait at 35.5: 35.5 - 5 = 30.5 ms. A flag already set at its first read gives 0.0 ms.
    // In the pacing case the gap runs from the rxdata read at 6 to the discard read at 256, 250.0
    // ms, although the readiness check came at 7.
    static const std::vector<SessionCase> table = {
        {"prop answered",
         propRequest({"22 read rxlen 350a", "23 read rxdata 250201029c"}),
         true,
         {"prop type 0x05 seq 1: ok, answer of 2 payload bytes; txdone 5.0 ms, rxdone 10.0 ms; "
          "first request"}},
        {"bidi: no readiness check, no stream",
         {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34", "3 read txdone 31",
          "4 read rxdone 30", "5 wake rxdone", "6 read rxdone 30", "7 wake rxdone", "9 read rxdone 31",
          "10 read rxlen 340a", "11 read rxdata 2301a1ae"},
         true,
         {"bidi type 0x03 seq 1: ok, answer of 1 payload byte; txdone 0.0 ms, rxdone 5.0 ms; "
          "first request"}},
        {"auth: raw answer, no frame checks",
         {"0 read wpc_ready 31", "1 write authtype 31", "2 read rxdata -", "3 write stream 31",
          "4 write txdata 0102", "5 write txlen 32", "6 read txdone 31", "7 read rxdone 31",
          "8 read rxlen 330a", "9 read rxdata 0a0b0c"},
         true,
         {"auth message of 2 bytes: ok, answer of 3 bytes; txdone 0.0 ms, rxdone 0.0 ms; "
          "first request"}},
        {"auth without authtype: the existence test fails, nothing is opened",
         {"0 read wpc_ready 31", "1 lookup authtype ENOENT"},
         true,
         {"auth: FAILED WLC_ERR_NOT_FOUND (no authtype attribute); no done-flag wait; first request"}},
        {"not ready",
         {"0 read wpc_ready 300a"},
         true,
         {"prop or auth: FAILED WLC_ERR_IO (WPC not ready); no done-flag wait; first request"}},
        {"txlen refused busy",
         {"0 read wpc_ready 31", "1 read rxdata -", "2 write stream 33", "3 write txdata 250201029c",
          "4 write txlen 35 EBUSY"},
         true,
         {"prop type 0x05 seq 1: FAILED WLC_ERR_BUSY (txlen refused with EBUSY); no done-flag "
          "wait; first request"}},
        {"txlen refused not supported",
         {"1 read rxdata -", "3 write txdata 250201029c", "4 write txlen 35 EOPNOTSUPP"},
         true,
         {"bidi type 0x05 seq 1: FAILED WLC_ERR_NOT_SUPPORTED (txlen refused with EOPNOTSUPP); "
          "no done-flag wait; first request"}},
        {"txdata missing",
         {"1 read rxdata -", "3 open txdata ENOENT"},
         true,
         {"bidi: FAILED WLC_ERR_IO (txdata cannot be opened (ENOENT)); no done-flag wait; first "
          "request"}},
        {"rxdone timeout ended by the driver's reset",
         {"0 read wpc_ready 31", "1 read rxdata -", "2 write stream 33", "3 write txdata 250201029c",
          "4 write txlen 35", "5 read txdone 31", "6 read rxdone 30", "206 write ccreset 31", "206.5 reset"},
         true,
         {"prop type 0x05 seq 1: FAILED WLC_ERR_TIMEOUT (rxdone did not rise; channel reset); "
          "txdone 0.0 ms, rxdone 200.5 ms timed out; first request"}},
        {"txdone timeout seen by strace",
         {"0 read wpc_ready 31", "1 read rxdata -", "2 write stream 33", "3 write txdata 250201029c",
          "4 write txlen 35", "5 read txdone 30", "5.5-35.5 polltimeout txdone", "36 write ccreset 31"},
         false,
         {"prop type 0x05 seq 1: FAILED WLC_ERR_TIMEOUT (txdone did not rise; channel reset); "
          "txdone 30.5 ms timed out; first request"}},
        {"CRC error",
         propRequest({"22 read rxlen 350a", "23 read rxdata 250201029d"}),
         true,
         {"prop type 0x05 seq 1: FAILED WLC_ERR_CRC (answer CRC 9d wrong, computed 9c); txdone "
          "5.0 ms, rxdone 10.0 ms; first request"}},
        {"answer to another request",
         propRequest({"22 read rxlen 350a", "23 read rxdata 45020102c9"}),
         true,
         {"prop type 0x05 seq 1: FAILED WLC_ERR_SEQUENCE (answer carries sequence number 2, the "
          "request 1); txdone 5.0 ms, rxdone 10.0 ms; first request"}},
        {"error frame",
         propRequest({"22 read rxlen 340a", "23 read rxdata 3f010583"}),
         true,
         {"prop type 0x05 seq 1: FAILED pad error code 5; txdone 5.0 ms, rxdone 10.0 ms; first "
          "request"}},
        {"rxdata shorter than rxlen",
         propRequest({"22 read rxlen 360a", "23 read rxdata 250201029c"}),
         true,
         {"prop type 0x05 seq 1: FAILED WLC_ERR_IO (rxdata held 5 of 6 bytes); txdone 5.0 ms, "
          "rxdone 10.0 ms; first request"}},
        {"rxlen without digits",
         propRequest({"22 read rxlen 6e2f610a"}),
         true,
         {"prop type 0x05 seq 1: FAILED WLC_ERR_INVALID (rxlen \"n/a\" is no length); txdone "
          "5.0 ms, rxdone 10.0 ms; first request"}},
        {"capture ends inside the rxdone wait",
         {"0 read wpc_ready 31", "1 read rxdata -", "2 write stream 33", "3 write txdata 250201029c",
          "4 write txlen 35", "5 read txdone 31", "6 read rxdone 30"},
         true,
         {"prop type 0x05 seq 1: capture cut short inside the request; txdone 0.0 ms, rxdone "
          "0.0 ms unfinished; first request"}},
        {"pacing: the gap runs from the answer to the next discard read",
         {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34", "3 read txdone 31",
          "4 read rxdone 31", "5 read rxlen 340a", "6 read rxdata 2301a1ae", "7 read wpc_ready 31",
          "256 read rxdata 2301a1ae", "257 write stream 33", "258 write txdata 250201029c",
          "259 write txlen 35 EBUSY"},
         true,
         {"bidi type 0x03 seq 1: ok, answer of 1 payload byte; txdone 0.0 ms, rxdone 0.0 ms; "
          "first request",
          "prop type 0x05 seq 1: FAILED WLC_ERR_BUSY (txlen refused with EBUSY); no done-flag "
          "wait; gap 250.0 ms since the previous request"}},
    };
    return table;
}

TEST(RequestTracker, SumsUpEachRequestOfASession) {
    for (const SessionCase &c : cases()) {
        SCOPED_TRACE(c.name);
        // A new tracker for each case, since the gap is counted from the previous request and each
        // session here expects to begin with "first request".
        wlctimeline::RequestTracker tracker(c.driverEvents);
        std::vector<std::string> summaries;
        for (const wlctimeline::Access &step : wlctimelinetest::steps(c.session)) {
            // One step may complete no request or some, so whatever feed() hands back is gathered
            // in order.
            for (const wlctimeline::Request &request : tracker.feed(step)) {
                summaries.push_back(wlctimeline::Timeline::summary(request));
            }
        }
        // A request still open after the last step comes out only here. The case cut short inside
        // the rxdone wait depends on it, as no step tells the tracker that the capture has ended.
        if (auto open = tracker.finish()) summaries.push_back(wlctimeline::Timeline::summary(*open));
        // The whole lists are compared, so a request split in two or lost fails as well as a wrong
        // text.
        EXPECT_EQ(summaries, c.summaries);
    }
}

TEST(RequestTracker, CountsWakesAndKeepsTheWaitOpenUntilTheFlagIsSet) {
    wlctimeline::RequestTracker tracker(true);
    std::vector<wlctimeline::Request> done;
    // After the first wake txdone still reads 0, so that wake must be counted without ending the
    // wait.
    for (const wlctimeline::Access &step : wlctimelinetest::steps(
             {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34", "3 read txdone 30",
              "4 wake txdone", "5 read txdone 30", "6 wake txdone", "8 read txdone 31", "9 read rxdone 31",
              "10 read rxlen 340a", "11 read rxdata 2301a1ae"})) {
        for (wlctimeline::Request &request : tracker.feed(step))
            done.push_back(request);
    }
    // finish() isn't called here: the rxdata read has to complete the request through feed()
    // alone.
    ASSERT_EQ(done.size(), 1u);
    const wlctimeline::Wait *txdone = done[0].wait("txdone");
    ASSERT_NE(txdone, nullptr);
    EXPECT_EQ(txdone->wakes, 2);
    // The wait starts at the first txdone read, 3 ms, not at the txlen write at 2 ms.
    EXPECT_EQ(txdone->startNs, 3000000);
    // It ends at the read that finds the flag set, 8 ms, not at the last wake at 6 ms.
    EXPECT_EQ(txdone->endNs, 8000000);
    // The request itself spans from the discard read at 0 to the answer read at 11 ms, wider than
    // its waits.
    EXPECT_EQ(done[0].startNs, 0);
    EXPECT_EQ(done[0].endNs, 11000000);
}

// One session recorded both ways: both captures tell the same requests.
TEST(RequestTracker, StraceAndSimulatorCapturesOfOneSessionAgree) {
    // One list of requests for each capture, in the order of the file names below: told[0] is the
    // simulator's, told[1] the strace log's.
    std::vector<std::vector<std::string>> told;
    for (const char *file : {"session.wlcsim.jsonl", "session.strace.log"}) {
        std::ifstream in(std::string(WLC_TIMELINE_CAPTURES) + "/" + file);
        wlctimeline::Capture capture;
        std::string error;
        // A capture that can't be read ends the test, so told holds both lists by the time they
        // are compared.
        ASSERT_TRUE(wlctimeline::readCapture(in, file, &capture, &error)) << error;
        std::vector<std::string> requests;
        for (const wlctimeline::Request &request : wlctimeline::sessionRequests(capture)) {
            // Only title and result are kept. Wait times and gaps stay out of the comparison, so
            // the two recordings need not agree on timing.
            requests.push_back(wlctimeline::requestTitle(request) + ": " + wlctimeline::resultText(request));
        }
        told.push_back(requests);
    }
    // The first list is held against fixed text before the two are compared; otherwise two equally
    // wrong or empty lists would agree.
    EXPECT_EQ(told[0],
              (std::vector<std::string>{"prop 0x05: ok", "bidi 0x03: ok", "auth: ok",
                                        "prop 0x03: WLC_ERR_TIMEOUT (rxdone did not rise; channel reset)",
                                        "prop 0x03: WLC_ERR_BUSY (txlen refused with EBUSY)",
                                        "prop 0x03: pad error code 7"}));
    EXPECT_EQ(told[1], told[0]);
}

}  // namespace
