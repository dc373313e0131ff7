// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The active tests that send: send, receive, fresh-answer and busy. Each
// uses its own sequence numbers, so that one answer is never taken for
// another's.
#include <cerrno>

#include "checks.h"
#include "library_request.h"
#include "output/status_names.h"
#include "transfer.h"

namespace wlcctl::conformance {
namespace {

// The numbers differ from one another, fit the range of 0 to 7 and leave out 0, the sequence
// viewFrame() gives for bytes too short to be a frame.
constexpr uint8_t kSendSequence = 1;
constexpr uint8_t kReceiveSequence = 2;
constexpr uint8_t kFirstOfTwo = 3;
constexpr uint8_t kSecondOfTwo = 4;
constexpr uint8_t kBusySequence = 5;

// Meant for an answer that judgeAnswer() found no problem with: the words "CRC ok" are fixed text
// and not checked here.
std::string describeAnswer(const std::string &rxdata, size_t length) {
    const FrameView view = viewFrame(rxdata.substr(0, length));
    std::string text = "answer of " + std::to_string(length) + " bytes: frame type " +
                       std::to_string(view.type) + ", sequence " + std::to_string(view.sequence) + ", " +
                       std::to_string(view.payloadLength) + " payload bytes, CRC ok";
    if (view.type == 0x1f && view.payloadLength > 0) {
        // Without the cast a code such as 0x80 would print as a negative number where char is
        // signed.
        text += " (an error frame: the pad's code " + std::to_string(static_cast<uint8_t>(rxdata[2])) + ")";
    }
    return text;
}

// The library's own request on the driver: its result is the verdict. It is
// made only where the library can get as far as the answer; a rule an
// earlier test found broken would make it fail for that rule instead.
void compareWithLibrary(const CheckContext &context, const Deadline &deadline, const Transfer &transfer,
                        const AnswerVerdict &verdict, TestResult *result) {
    // The first of these that did not pass is named in the note, and the library's request is left
    // out.
    for (const char *earlier : {"flag-text", "flag-pollable", "send"}) {
        if (!context.passed(earlier)) {
            result->note(std::string("the library's own request was not made: it would fail on what ") +
                         earlier + " found");
            return;
        }
    }
    if (transfer.rxdoneWait().end != WaitEnd::kRisen) {
        result->note("the library's own request was not made: it would wait out rxdone's missing wake");
        return;
    }
    // Time for an exchange as long as this one took, twice over.
    const double exchangeMs = transfer.txdoneWait().ms + transfer.rxdoneWait().ms;
    // If txdone took 40 ms and rxdone 60 ms, at least 200 ms must be left. Otherwise the library
    // could run out of time and its timeout would be blamed on the driver.
    if (deadline.remainingMs() < 2 * exchangeMs) {
        result->note("the library's own request was not made: the test's time left (" +
                     std::to_string(deadline.remainingMs()) + " ms) is short of what an exchange takes here");
        return;
    }
    // From a reset channel: an answer left from this test's exchange would
    // be taken for the library's (whether a send clears it is fresh-answer's rule).
    TestResult quiet;
    // The reset's own notes go to a result that is thrown away. What counts is whether rxdone
    // reads not done afterwards, which is tested next.
    resetChannel(context, &quiet);
    if (context.reading().done(readFirstByte(context.path("rxdone")))) {
        result->note(
            "the library's own request was not made: rxdone still reads done after a reset, and "
            "the library would read the previous answer (see ccreset)");
        return;
    }
    // The reset and the flag read took time too, so the remainder may have reached 0 by now; at
    // least 1 ms is passed on.
    const LibraryOutcome library = runLibraryRequest(context, std::max(deadline.remainingMs(), 1));
    std::string said;
    for (const std::string &line : library.errors)
        said += (said.empty() ? "" : "; ") + line;
    const std::string how = describeStatus(library.status) + (said.empty() ? "" : " (" + said + ")");
    // Equal statuses are enough even when both are errors: the answer's problems are already
    // recorded as failures by the caller, and the library has only confirmed them.
    if (library.status == verdict.status) {
        result->note("the library's own request on the driver returns " + how);
        return;
    }
    result->fail("the library's own request on the driver returns " + how +
                 ", where the answer read here gives " + describeStatus(verdict.status) +
                 ": the library's result is the verdict");
}

}  // namespace

// Sends one request and judges txdone alone. The time it records as txdone_ms is the measure
// checkBusy() later uses for how long a send takes.
void checkSend(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipActive({"txdata", "txlen", "txdone", "rxdone"}, false, result)) return;
    Transfer transfer(context, deadline, result, Owns::kTxdone);
    const bool rose = transfer.send(kSendSequence);
    // Recorded before the early return, because the driver's need for a line end is known even
    // when txdone never rose.
    if (transfer.txlenTookLineEnd()) result->facts["txlen_line_end"] = true;
    if (!rose) return;
    const WaitReport &wait = transfer.txdoneWait();
    result->facts["txdone_rose"] = true;
    result->facts["txdone_ms"] = wait.ms;
    // A rise without a wake gets no note here unless flags are polled by value: reportWait() has
    // already recorded it as this test's failure.
    if (wait.end == WaitEnd::kRisen) {
        result->note("txdone rose and woke the waiter " + formatMs(wait.ms) + " after the txlen write" +
                     (wait.wakes > 1 ? " (" + std::to_string(wait.wakes) + " wakes)" : ""));
    } else if (context.reading().pollByValue) {
        result->note("txdone rose " + formatMs(wait.ms) + " after the txlen write (read by its value)");
    }
    // Leave the channel idle for the next test: take the answer if it comes.
    // Whether and when it comes is receive's to judge, not this test's.
    TestResult quiet;
    // The reset is the fallback for an answer that did not come, so that the request does not
    // linger into the next test.
    if (!transfer.awaitAnswer(false)) resetChannel(context, &quiet);
}

// Owns only rxdone, so a txdone that does not rise makes this test a skip and leaves the failure
// to the send test.
void checkReceive(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipActive({"rxlen", "rxdata"}, true, result)) return;
    Transfer transfer(context, deadline, result, Owns::kRxdone);
    if (!transfer.send(kReceiveSequence)) return;
    if (!transfer.awaitAnswer()) return;
    if (transfer.rxdoneWait().end == WaitEnd::kRisen) {
        result->note("rxdone rose and woke the waiter " + formatMs(transfer.rxdoneWait().ms) +
                     " after txdone");
    } else {
        // A rise without a wake ends up here. The answer can still be read and checked, so one
        // missing notification does not hide faults in the frame.
        result->note("the answer is judged all the same, read by rxdone's value");
    }
    result->facts["rxdone_ms"] = transfer.rxdoneWait().ms;
    std::string rxlen;
    std::string rxdata;
    transfer.readAnswer(&rxlen, &rxdata);
    const AnswerVerdict verdict = judgeAnswer(rxlen, rxdata, kReceiveSequence);
    for (const std::string &problem : verdict.problems)
        result->fail(problem);
    // An error frame from the pad has no problems either, so it is described in a note and does
    // not fail the test.
    if (verdict.problems.empty()) {
        result->note("rxlen reads " + quoteText(rxlen) + "; " +
                     describeAnswer(rxdata, std::strtoul(rxlen.c_str(), nullptr, 10)));
    }
    // Comes last because it resets the channel and may start another exchange, after which rxlen
    // and rxdata need no longer hold the answer judged above.
    compareWithLibrary(context, deadline, transfer, verdict, result);
}

// Checks that a new send clears the old answer's rxdone. It needs a finished answer first, then
// sends again and looks at rxdone at the moment txdone has risen, before waiting for anything
// else.
void checkFreshAnswer(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipActive({"rxdata"}, true, result)) return;
    const Reading reading = context.reading();
    // An answer must be there to go stale: the one receive left, or one of
    // its own.
    uint8_t before = viewFrame(readAttribute(context.path("rxdata")).text).sequence;
    if (!reading.done(readFirstByte(context.path("rxdone")))) {
        // This transfer owns neither flag, so an answer that does not come ends in a skip; the
        // text added below tells why that leaves nothing to test.
        Transfer first(context, deadline, result);
        if (!first.send(kFirstOfTwo) || !first.awaitAnswer()) {
            if (result->outcome == Outcome::kSkip) result->reason += " (no answer to go stale)";
            return;
        }
        before = kFirstOfTwo;
    }
    // A new Transfer opens both flags again, so its watches start from the state the first answer
    // left.
    Transfer second(context, deadline, result);
    if (!second.send(kSecondOfTwo)) return;
    // Where the library looks: rxdone, once the send's txdone rose.
    const char flag = readFirstByte(context.path("rxdone"));
    if (reading.done(flag)) {
        const FrameView view = viewFrame(readAttribute(context.path("rxdata")).text);
        // A done flag alone does not prove staleness, since a fast driver may already have
        // answered. Sequence 4 in rxdata means the new answer is there; another number means the
        // old one is still shown.
        if (view.sequence == kSecondOfTwo) {
            result->note("the second answer came before rxdone was checked: nothing stale seen");
            return;
        }
        result->fail(
            "rxdone still reads '1' once the next send's txdone rose, and rxdata still "
            "holds the previous answer (sequence " +
            std::to_string(view.sequence) + "): the library reads the previous answer");
        return;
    }
    result->note(
        "rxdone reads not done once the next send's txdone rose (the previous answer "
        "had sequence " +
        std::to_string(before) + ")");
    // The main question is answered by now, so a missing second answer is only noted and neither
    // fails nor skips the test.
    if (!second.awaitAnswer(false)) {
        result->note("the next answer did not come in the test's time; its sequence was not checked");
        return;
    }
    const FrameView view = viewFrame(readAttribute(context.path("rxdata")).text);
    // Catches a driver that clears and raises rxdone correctly but leaves the old bytes in rxdata,
    // for example sequence 3 where 4 was sent.
    if (view.sequence != kSecondOfTwo) {
        result->fail("rxdone rose for the next send, but rxdata holds sequence " +
                     std::to_string(view.sequence) + ", not " + std::to_string(kSecondOfTwo) +
                     ": the library reads a stale answer (\"Received out of sequence\")");
    }
}

// Writes the attributes directly instead of using Transfer, whose send() waits for txdone and so
// would return only when there is no send left to collide with.
void checkBusy(const CheckContext &context, const Deadline &, TestResult *result) {
    if (context.skipActive({"txdata", "txlen", "txdone"}, true, result)) return;
    const Reading reading = context.reading();
    const auto found = context.earlier.find("send");
    // Without a recorded time this is 0, and an accepted second write can then only be called
    // inconclusive.
    const double sendMs = found->second.facts.value("txdone_ms", 0.0);
    const std::string frame = buildFrame(context.request, kBusySequence);
    const std::string length = Transfer::lengthText(frame.size()) + (reading.txlenLineEnd ? "\n" : "");
    if (exists(context.path("stream"))) writeAttribute(context.path("stream"), "3");
    int error = writeAttribute(context.path("txdata"), frame);
    if (error == 0) error = writeAttribute(context.path("txlen"), length);
    if (error != 0) {
        result->fail("the first send was refused: " + describeErrno(error));
        return;
    }
    const Clock::time_point firstWritten = Clock::now();
    // The second write means something only while the first send is under way, so a flag that
    // already reads done ends the test without a verdict.
    if (reading.done(readFirstByte(context.path("txdone")))) {
        result->skip("the driver finished the send " + formatMs(millisecondsSince(firstWritten)) +
                     " after the txlen write, before a second one could be written");
        return;
    }
    error = writeAttribute(context.path("txlen"), length);
    // Taken after the second write returns, so the gap includes that write and is rather too long
    // than too short; this makes the failure below harder to reach.
    const double gapMs = millisecondsSince(firstWritten);
    if (error == EBUSY) {
        result->note("a second txlen " + formatMs(gapMs) + " after the first is refused with EBUSY");
        return;
    }
    if (error != 0) {
        result->fail("a second txlen while a send is in progress is refused with " + errnoName(error) +
                     ", not EBUSY: the library reports " +
                     (error == EOPNOTSUPP ? "WLC_ERR_NOT_SUPPORTED" : "WLC_ERR_IO") +
                     " instead of WLC_ERR_BUSY");
        return;
    }
    // Accepted. Only when it came well within the time a send takes here
    // was the first one surely still going out.
    if (sendMs > 0 && gapMs < sendMs / 2) {
        result->fail("a second txlen, written " + formatMs(gapMs) +
                     " after the first while txdone still read not done (a send takes about " +
                     formatMs(sendMs) +
                     " here), was accepted: a second send silently replaces the first (expected "
                     "EBUSY, which the library reports as WLC_ERR_BUSY)");
    } else {
        result->skip("inconclusive: the second txlen came " + formatMs(gapMs) +
                     " after the first, too close to the " + formatMs(sendMs) +
                     " a send takes; it was accepted");
    }
}

}  // namespace wlcctl::conformance
