// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The trace timeline: which events become lines, and how waits are measured.

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <string>
#include <vector>

#include "capture/trace_line_cases.h"
#include "capture_input.h"
#include "chrome_export.h"
#include "html_export.h"
#include "session_steps.h"
#include "trace_timeline.h"

namespace {

// Feeds short recorded sessions to the timeline and compares the text lines it returns, word for
// word, with what a reader should see. Sessions come in three forms: raw trace lines decoded here,
// compact text steps, and Access records that a test has adjusted first. Each feeding helper keeps
// the lines in the order returned, since one step may give none, one or several. This one does not
// call finish(), so it returns only what the events themselves produce. Later tests also check the
// capture reader, the page data and the Chrome trace against the same sessions.
std::vector<std::string> feedAll(wlctimeline::Timeline &timeline, const char *const *events, size_t count) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        // A new record for each line keeps the fields of one event from reaching the next.
        capture::TraceRecord event;
        EXPECT_TRUE(capture::parseTraceRecord(events[i], &event)) << events[i];
        for (const std::string &line : timeline.feed(event))
            lines.push_back(line);
    }
    return lines;
}

// The wait starts at the first "0" read, 0.3 ms after the first event, and ends at the "1" read at
// 5.3 ms, which gives 5.0 ms. The second "0" read at 2.3 ms is a wake without the flag set and
// must not restart the count, or the result would be 3.0 ms. A flag found set at its first read,
// as rxdone is here, has no wait.
TEST(TraceTimeline, MeasuresDoneFlagWaitsFromTheFirstNotDoneRead) {
    const char *const events[] = {
        R"({"ts_ns":1000000000,"ev":"write","attr":"txlen","hex":"35","data":"5","result":1})",
        R"({"ts_ns":1000100000,"ev":"tx","mode":"framed","hex":"250201029c"})",
        R"({"ts_ns":1000200000,"ev":"open","attr":"txdone","mode":"r","fh":3})",
        R"({"ts_ns":1000300000,"ev":"read","attr":"txdone","offset":0,"hex":"30","data":"0"})",
        R"({"ts_ns":1002000000,"ev":"poll","attr":"txdone","changed":true})",
        R"({"ts_ns":1002300000,"ev":"read","attr":"txdone","offset":0,"hex":"30","data":"0"})",
        R"({"ts_ns":1005300000,"ev":"read","attr":"txdone","offset":0,"hex":"31","data":"1"})",
        R"({"ts_ns":1005400000,"ev":"read","attr":"rxdone","offset":0,"hex":"310a","data":"1\n"})",
        R"({"ts_ns":1006000000,"ev":"pad","what":"answer","hex":"2302a1b2e9"})",
        R"({"ts_ns":1006500000,"ev":"read","attr":"rxdata","offset":0,"hex":"2302a1b2e9"})",
        R"({"ts_ns":1006600000,"ev":"read","attr":"rxlen","offset":0,"hex":"350a","data":"5\n"})",
        R"({"ts_ns":1006700000,"ev":"read","attr":"rxlen","offset":2,"hex":"","data":""})",
    };
    wlctimeline::Timeline timeline;
    // Twelve events give nine lines: the successful open, the poll and the empty read at the end
    // of rxlen add none. The newline in "5\n" is not shown either.
    EXPECT_EQ(feedAll(timeline, events, std::size(events)),
              (std::vector<std::string>{
                  "    0.000 ms  txlen         write \"5\"",
                  "    0.100 ms  driver        sends framed 5 bytes",
                  "    0.300 ms  txdone        not done yet: waiting",
                  "    2.300 ms  txdone        woken but not done: waiting again",
                  "    5.300 ms  txdone        done after a wait of 5.0 ms",
                  "    5.400 ms  rxdone        already done",
                  "    6.000 ms  pad           answers 2302a1b2e9",
                  "    6.500 ms  rxdata        read 5 bytes 2302a1b2e9",
                  "    6.600 ms  rxlen         read \"5\"",
              }));
}

// Time counts from the first event, here a control command at 500 ms. The rxdone wait starts at
// 3.0 ms and is closed by the driver's ccreset event at 103.6 ms, so it lasted 100.6 ms; the write
// to ccreset at 103.5 ms does not close it. That one driver event gives two lines, the timeout
// first and then the reset.
TEST(TraceTimeline, ShowsTimeoutsRefusalsAndControlCommands) {
    const char *const events[] = {
        R"({"ts_ns":500000000,"ev":"control","cmd":"fault rxdone_never","ok":true})",
        R"({"ts_ns":500000000,"ev":"control","cmd":"fault nonsense","ok":false,"error":"unknown fault"})",
        R"({"ts_ns":501000000,"ev":"write","attr":"txlen","hex":"35","data":"5","error":"EBUSY"})",
        R"({"ts_ns":502000000,"ev":"open","attr":"stream","mode":"w","error":"ENOENT"})",
        R"({"ts_ns":503000000,"ev":"read","attr":"rxdone","offset":0,"hex":"30","data":"0"})",
        R"({"ts_ns":603500000,"ev":"write","attr":"ccreset","hex":"31","data":"1","result":1})",
        R"({"ts_ns":603600000,"ev":"ccreset"})",
    };
    wlctimeline::Timeline timeline;
    EXPECT_EQ(feedAll(timeline, events, std::size(events)),
              (std::vector<std::string>{
                  "    0.000 ms  control       fault rxdone_never",
                  "    0.000 ms  control       fault nonsense (refused: unknown fault)",
                  "    1.000 ms  txlen         write \"5\", refused: EBUSY",
                  "    2.000 ms  stream        open failed: ENOENT",
                  "    3.000 ms  rxdone        not done yet: waiting",
                  "  103.500 ms  ccreset       write \"1\"",
                  "  103.600 ms  rxdone        timed out after a wait of 100.6 ms",
                  "  103.600 ms  driver        channel reset",
              }));
}

// A timeline made without arguments leaves out alignment and qispec, even when the access failed;
// the one made with true shows both. The same events go to two separate timelines, because a
// timeline keeps state between calls.
TEST(TraceTimeline, StatusAttributesOnlyWithAll) {
    const char *const events[] = {
        R"({"ts_ns":0,"ev":"read","attr":"alignment","offset":0,"hex":"37350a","data":"75\n"})",
        R"({"ts_ns":0,"ev":"open","attr":"qispec","mode":"r","error":"ENOENT"})",
    };
    wlctimeline::Timeline exchangeOnly;
    EXPECT_TRUE(feedAll(exchangeOnly, events, std::size(events)).empty());
    wlctimeline::Timeline all(true);
    EXPECT_EQ(feedAll(all, events, std::size(events)),
              (std::vector<std::string>{"    0.000 ms  alignment     read \"75\"",
                                        "    0.000 ms  qispec        open failed: ENOENT"}));
}

// Feeds a session written as text steps and then ends it. The finish() call matters for a session
// that stops inside a request: its closing summary, "capture cut short", is returned only if the
// timeline is told that no more steps follow.
std::vector<std::string> feedSteps(wlctimeline::Timeline &timeline, const std::vector<std::string> &session) {
    std::vector<std::string> lines;
    for (const wlctimeline::Access &step : wlctimelinetest::steps(session)) {
        for (const std::string &line : timeline.feed(step))
            lines.push_back(line);
    }
    for (const std::string &line : timeline.finish())
        lines.push_back(line);
    return lines;
}

// The first request gets an answer with two faults: sequence number 2 instead of 1, and a CRC of
// 9c where c9 was computed. The frame line shows both, but the summary gives the sequence error as
// the result. The second request stops after its txlen write and so has neither a result nor a
// done-flag wait.
TEST(TraceTimeline, DecodesFramesAndSumsUpEachRequest) {
    wlctimeline::Timeline timeline;
    // The gap runs from the last answer read at 8 ms to the rxdata read at 300 ms, which is 292.0
    // ms; it does not run to the txdata write at 301 ms. That read at 300 ms comes before the
    // request's frame is written, so its bytes are shown without a decoded frame line.
    EXPECT_EQ(feedSteps(timeline,
                        {"0 read wpc_ready 310a", "1 read rxdata -", "2 write stream 33",
                         "3 write txdata 250201029c", "4 write txlen 35", "5 read txdone 31",
                         "6 read rxdone 31", "7 read rxlen 350a", "8 read rxdata 450201029c",
                         "300 read rxdata 450201029c", "301 write txdata 2301a1ae", "302 write txlen 34"}),
              (std::vector<std::string>{
                  "    0.000 ms  wpc_ready     read \"1\"",
                  "    1.000 ms  rxdata        read nothing",
                  "    2.000 ms  stream        write \"3\"",
                  "    3.000 ms  txdata        write 5 bytes 250201029c",
                  "                            frame type 0x05 seq 1, 2 payload bytes 0102, CRC 9c ok",
                  "    4.000 ms  txlen         write \"5\"",
                  "    5.000 ms  txdone        already done",
                  "    6.000 ms  rxdone        already done",
                  "    7.000 ms  rxlen         read \"5\"",
                  "    8.000 ms  rxdata        read 5 bytes 450201029c",
                  "                            frame type 0x05 seq 2 (request had 1), 2 payload "
                  "bytes 0102, CRC 9c wrong (computed c9)",
                  "    8.000 ms  request 1     prop type 0x05 seq 1: FAILED WLC_ERR_SEQUENCE "
                  "(answer carries sequence number 2, the request 1); txdone 0.0 ms, rxdone "
                  "0.0 ms; first request",
                  "  300.000 ms  rxdata        read 5 bytes 450201029c",
                  "  301.000 ms  txdata        write 4 bytes 2301a1ae",
                  "                            frame type 0x03 seq 1, 1 payload byte a1, CRC ae ok",
                  "  302.000 ms  txlen         write \"4\"",
                  "  302.000 ms  request 2     bidi type 0x03 seq 1: capture cut short inside the "
                  "request; no done-flag wait; gap 292.0 ms since the previous request",
              }));
}

// strace sees the library's poll run out; there is no driver event then.
TEST(TraceTimeline, StracePollTimeoutEndsTheWait) {
    wlctimeline::Timeline timeline(false, false);
    // The poll step starts at 3.5 ms, but its line carries the end, 103.5 ms. The wait counts from
    // the "0" read at 3.0 ms, so it is 100.5 ms and not the 100.0 ms of the poll alone. The write
    // to ccreset then completes the request as failed, without a driver event.
    EXPECT_EQ(
        feedSteps(timeline, {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34",
                             "3 read txdone 30", "3.5-103.5 polltimeout txdone", "104 write ccreset 31"}),
        (std::vector<std::string>{
            "    0.000 ms  rxdata        read nothing",
            "    1.000 ms  txdata        write 4 bytes 2301a1ae",
            "                            frame type 0x03 seq 1, 1 payload byte a1, CRC ae ok",
            "    2.000 ms  txlen         write \"4\"",
            "    3.000 ms  txdone        not done yet: waiting",
            "  103.500 ms  txdone        timed out after a wait of 100.5 ms",
            "  104.000 ms  ccreset       write \"1\"",
            "  104.000 ms  request 1     bidi type 0x03 seq 1: FAILED WLC_ERR_TIMEOUT "
            "(txdone did not rise; channel reset); txdone 100.5 ms timed out; first request",
        }));
}

}  // namespace

namespace {

// Does the same as feedSteps for records that are already built, so that a test can first insert a
// step or set a duration that the text form cannot express.
std::vector<std::string> feedAccesses(wlctimeline::Timeline &timeline,
                                      const std::vector<wlctimeline::Access> &session) {
    std::vector<std::string> lines;
    for (const wlctimeline::Access &step : session) {
        for (const std::string &line : timeline.feed(step))
            lines.push_back(line);
    }
    for (const std::string &line : timeline.finish())
        lines.push_back(line);
    return lines;
}

// Two bidirectional requests, the replay diverging at the second one's
// txdata write (the simulator reports it just before that access).
std::vector<wlctimeline::Access> divergedReplay() {
    std::vector<wlctimeline::Access> session = wlctimelinetest::steps(
        {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34", "3 read txdone 31",
         "4 read rxdone 31", "5 read rxlen 340a", "6 read rxdata 2301a1ae", "300 read rxdata 2301a1ae",
         "301 write txdata 2302a1b2e9", "302 write txlen 35", "303 read txdone 31", "304 read rxdone 31",
         "305 read rxlen 350a", "306 read rxdata 2302a1b2e9"});
    // The text steps have no word for a divergence, so this record is filled in by hand. It has
    // the time of the write it belongs to, which keeps the session's times in order.
    wlctimeline::Access divergence;
    divergence.op = wlctimeline::Op::Divergence;
    divergence.tsNs = 301000000;
    divergence.text =
        "step 9 (capture line 40): expected write txdata 2301a1ae, got write txdata "
        "2302a1b2e9";
    // Index 8 is the txdata write at 301 ms, the ninth access, which is the "step 9" of the text.
    // Inserting in front of it makes that write the first step after the divergence, while the
    // rxdata read at 300 ms stays before it.
    session.insert(session.begin() + 8, divergence);
    return session;
}

// The timeline reads a trace through the capture library's decoder: the
// lines it refuses are skipped and counted, and nothing is read from them.
TEST(TraceTimeline, SkipsAndCountsTheLinesNoTraceReaderTakes) {
    // One good line comes first, so there is a step to find among the refused ones. Its hex 35 is
    // the character "5", which the last check expects as the step's bytes.
    std::string text = R"({"ts_ns":1000000,"ev":"write","attr":"txlen","hex":"35","data":"5","result":1})"
                       "\n";
    // Counted while the text is built, so the expected number follows the shared table when cases
    // are added to it.
    size_t unreadable = 0;
    for (const auto &c : capturetest::kUnreadableTraceLines) {
        text += std::string(c.line) + "\n";
        ++unreadable;
    }
    std::istringstream in(text);
    wlctimeline::Capture capture;
    std::string error;
    // Refused lines do not make the reading fail: it succeeds and reports them through
    // skippedLines.
    ASSERT_TRUE(wlctimeline::readCapture(in, "trace", &capture, &error)) << error;
    EXPECT_EQ(capture.kind, wlctimeline::CaptureKind::SimulatorTrace);
    EXPECT_EQ(capture.skippedLines, unreadable);
    ASSERT_EQ(capture.steps.size(), 1u);
    EXPECT_EQ(capture.steps[0].bytes, "5");
}

}  // namespace

// After a replay diverged the pad model answers: the divergence has a line,
// and every later step and summary says "after divergence"; what came
// before does not.
TEST(TraceTimeline, MarksTheDivergentStepAndEverythingAfterIt) {
    wlctimeline::Timeline timeline(false, false);
    const std::vector<std::string> lines = feedAccesses(timeline, divergedReplay());
    // Only the end of the output is listed, from the second request's first read. That read at 300
    // ms has no mark, yet the summary of the same request has one, since the divergence fell
    // inside it. Its gap is 300 - 6 = 294.0 ms. The indented frame lines carry no mark of their
    // own.
    const std::vector<std::string> expectedEnd = {
        "  300.000 ms  rxdata        read 4 bytes 2301a1ae",
        "  301.000 ms  replay        diverged at step 9 (capture line 40): expected write txdata "
        "2301a1ae, got write txdata 2302a1b2e9; the pad model answers from here on",
        "  301.000 ms  txdata        write 5 bytes 2302a1b2e9  [after divergence]",
        "                            frame type 0x03 seq 1, 2 payload bytes a1b2, CRC e9 ok",
        "  302.000 ms  txlen         write \"5\"  [after divergence]",
        "  303.000 ms  txdone        already done  [after divergence]",
        "  304.000 ms  rxdone        already done  [after divergence]",
        "  305.000 ms  rxlen         read \"5\"  [after divergence]",
        "  306.000 ms  rxdata        read 5 bytes 2302a1b2e9  [after divergence]",
        "                            frame type 0x03 seq 1, 2 payload bytes a1b2, CRC e9 ok",
        "  306.000 ms  request 2     bidi type 0x03 seq 1: ok, answer of 2 payload bytes; txdone "
        "0.0 ms, rxdone 0.0 ms; gap 294.0 ms since the previous request; after divergence",
    };
    ASSERT_GE(lines.size(), expectedEnd.size());
    // The size is cast to a signed type before it is subtracted from the iterator. The size check
    // above must come first, since a shorter output would put the start before the beginning of
    // the vector.
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(expectedEnd.size()), lines.end()),
              expectedEnd);
    // Covers the lines in front of the listed end, the first request's summary among them. Adding
    // on the left side of the comparison avoids an unsigned subtraction that could wrap.
    for (size_t i = 0; i + expectedEnd.size() < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("divergence"), std::string::npos) << lines[i];
    }
}

// The library reads wpc_ready before its pacing sleep: the text view says
// so where the sleep ends, and the summary's gap counts to the same point.
TEST(TraceTimeline, ThePacingSleepFollowsTheReadinessCheck) {
    // The pacing line counts from the wpc_ready read at 7 ms to the rxdata read at 256 ms, which
    // is 249.0 ms; counting from the previous answer at 6 ms would give 250.0 ms. It is returned
    // together with that rxdata read and stands just before it, with the same time.
    wlctimeline::Timeline timeline;
    const std::vector<std::string> lines =
        feedSteps(timeline, {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34",
                             "3 read txdone 31", "4 read rxdone 31", "5 read rxlen 340a",
                             "6 read rxdata 2301a1ae", "7 read wpc_ready 310a", "256 read rxdata 2301a1ae"});
    // The last line sums up the request the capture cuts short.
    ASSERT_GE(lines.size(), 4u);
    // Takes the three lines before the last one; the size check above guarantees that four exist.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end() - 1),
              (std::vector<std::string>{
                  "    7.000 ms  wpc_ready     read \"1\"",
                  "  256.000 ms  pacing        249.0 ms since the wpc_ready read: the pacing sleep "
                  "(readiness is checked before it)",
                  "  256.000 ms  rxdata        read 4 bytes 2301a1ae",
              }));
}

// strace gives each read its duration: a wait ends when the read that saw
// the flag set returned, in the step line as in the summary.
TEST(TraceTimeline, AWaitHasOneLengthInTheStepAndTheSummary) {
    std::vector<wlctimeline::Access> session =
        wlctimelinetest::steps({"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34",
                                "3 read txdone 30", "3.1-8.2 pollwoken txdone", "8.3 read txdone 31",
                                "9 read rxdone 31", "10 read rxlen 340a", "11 read rxdata 2301a1ae"});
    for (wlctimeline::Access &step : session) {
        // Both txdone reads last 0.26 ms. The wait runs from the start of the first, at 3.0 ms, to
        // the return of the second, at 8.3 + 0.26 = 8.56 ms, so 5.56 ms is shown as 5.6. Counting
        // to the start of the second read would show 5.3. The step line itself still carries the
        // start time, 8.300 ms.
        if (step.attr == "txdone" && step.op == wlctimeline::Op::Read) step.durNs = 260000;
    }
    wlctimeline::Timeline timeline(false, false);
    const std::vector<std::string> lines = feedAccesses(timeline, session);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "    8.300 ms  txdone        done after a wait of 5.6 ms"),
        lines.end());
    ASSERT_FALSE(lines.empty());
    // The summary is the last line, and it must give the same 5.6 ms as the step line. The rxdone
    // flag was already set at its first read, so its wait is 0.0 ms.
    EXPECT_NE(lines.back().find("; txdone 5.6 ms, rxdone 0.0 ms;"), std::string::npos) << lines.back();
}

namespace {

// Three bidirectional requests: the first refused (txlen EBUSY), the second
// 1 ms later, the third 1 ms after the second's complete exchange.
wlctimeline::Capture shortGaps() {
    wlctimeline::Capture capture;
    capture.name = "gaps";
    capture.kind = wlctimeline::CaptureKind::StraceLog;
    // Each request begins with a read of rxdata. The first ends at the refused write at 2 ms and
    // the second begins at 3 ms; the second ends at 9 ms and the third begins at 10 ms. Both gaps
    // are therefore 1.0 ms, and only the outcome of the request before them differs.
    capture.steps = wlctimelinetest::steps(
        {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34 EBUSY", "3 read rxdata -",
         "4 write txdata 2301a1ae", "5 write txlen 34", "6 read txdone 31", "7 read rxdone 31",
         "8 read rxlen 340a", "9 read rxdata 2301a1ae", "10 read rxdata -", "11 write txdata 2301a1ae",
         "12 write txlen 34", "13 read txdone 31", "14 read rxdone 31", "15 read rxlen 340a",
         "16 read rxdata 2301a1ae"});
    return capture;
}

}  // namespace

// After a failed request the next one may follow at once: every view that
// shows the gap says why it is short. After a complete exchange it does not
// (such a gap breaks the pacing, and is left to look like it).
TEST(TraceTimeline, AShortGapAfterAFailedRequestSaysItIsLegal) {
    const wlctimeline::Capture capture = shortGaps();
    const std::string note =
        "the previous request failed: a failed request does not move the pacing deadline";

    wlctimeline::Timeline timeline(false, false);
    std::vector<std::string> summaries;
    // The spaces around "request" pick out the summary lines, whose second column is "request N".
    // The lines from finish() are searched in the same way, so a summary held back until the end
    // is counted too.
    for (const wlctimeline::Access &step : capture.steps)
        for (const std::string &line : timeline.feed(step))
            if (line.find(" request ") != std::string::npos) summaries.push_back(line);
    for (const std::string &line : timeline.finish())
        if (line.find(" request ") != std::string::npos) summaries.push_back(line);
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_NE(summaries[1].find("; gap 1.0 ms since the previous request (" + note + ")"), std::string::npos)
        << summaries[1];
    EXPECT_NE(summaries[2].find("; gap 1.0 ms since the previous request"), std::string::npos)
        << summaries[2];
    // The check before this one would also match a gap followed by the note, so the note's absence
    // needs a check of its own.
    EXPECT_EQ(summaries[2].find(note), std::string::npos) << summaries[2];

    const nlohmann::ordered_json page = wlctimeline::htmlPageData({capture});
    const nlohmann::ordered_json &requests = page["sessions"][0]["requests"];
    ASSERT_EQ(requests.size(), 3u);
    // The first request has no request before it and the third follows a complete one, so both
    // hold a JSON null. The key must still be present: the data is const here, and looking up a
    // missing key does not add it.
    EXPECT_EQ(requests[0]["gapNote"], nullptr);
    EXPECT_EQ(requests[1]["gapNote"], note);
    EXPECT_EQ(requests[2]["gapNote"], nullptr);

    const nlohmann::ordered_json trace = wlctimeline::chromeTrace({capture});
    // Events without a name count as having an empty one and are passed over. Three requests have
    // two gaps between them, so the first request must not get such an event.
    std::vector<nlohmann::ordered_json> gaps;
    for (const nlohmann::ordered_json &event : trace["traceEvents"])
        if (event.value("name", "").rfind("gap before request", 0) == 0) gaps.push_back(event);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0]["name"], "gap before request 2");
    // The whole args object is compared, so the gap after a complete exchange must have no "note"
    // key at all, not even a null one. An ordered_json object also compares the order of its keys,
    // so "ms" has to come before "note".
    EXPECT_EQ(gaps[0]["args"], nlohmann::ordered_json({{"ms", 1.0}, {"note", note}}));
    EXPECT_EQ(gaps[1]["args"], nlohmann::ordered_json({{"ms", 1.0}}));
}
