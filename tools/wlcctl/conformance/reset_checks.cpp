// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// ccreset, and what the active tier does when it is done: reset the
// channel and write back the stream type it found.
#include <algorithm>
#include <thread>

#include "checks.h"
#include "transfer.h"

namespace wlcctl::conformance {
namespace {

// A driver may clear the flags just after the write returns.
constexpr int kClearGraceMs = 100;
constexpr int kClearStepMs = 5;
// The exchange that raises the flags when no earlier test left them raised.
constexpr uint8_t kRaiseSequence = 6;
// The send the reset drops, and the one after it.
constexpr uint8_t kDroppedSequence = 7;
constexpr uint8_t kNextSequence = 0;
// How long a late txdone or answer is watched for after the reset: half
// as long again as it would take to come, and at least kWatchMarginMs more.
constexpr double kWatchMarginMs = 500;
constexpr int kWatchStepMs = 5;
// The least watch that judges txdone: this much past the time a send takes.
constexpr double kLeastTxdoneMarginMs = 200;
// Kept for the send after the reset, besides twice the time a send takes.
constexpr double kNextSendReserveMs = 300;

struct Flags {
    bool tx = false;
    bool rx = false;
    bool any() const { return tx || rx; }
};

Flags readFlags(const CheckContext &context, const Reading &reading) {
    return {reading.done(readFirstByte(context.path("txdone"))),
            reading.done(readFirstByte(context.path("rxdone")))};
}

// "txdone", "rxdone" or "txdone and rxdone".
std::string named(const Flags &flags) {
    if (flags.tx && flags.rx) return "txdone and rxdone";
    return flags.tx ? "txdone" : "rxdone";
}

std::string state(bool done) { return done ? "done" : "not done"; }

double earlierFact(const CheckContext &context, const char *test, const char *fact) {
    const auto found = context.earlier.find(test);
    return found == context.earlier.end() ? 0 : found->second.facts.value(fact, 0.0);
}

// What came after the reset for the send it should have dropped.
struct LateEvents {
    double txdoneMs = -1;  // from the reset to the first read of txdone done; -1: none
    double rxdoneMs = -1;  // from the reset to rxdone's rise; -1: none
    bool answer = false;   // rxdata holds a new frame with the dropped send's sequence
    bool any() const { return txdoneMs >= 0 || rxdoneMs >= 0 || answer; }
};

// Reads the flags every few milliseconds for @p watchMs after @p reset,
// then rxdata. rxdone counts only once it read not done (a driver may
// leave an old '1'; whether that is allowed is fresh-answer's rule).
LateEvents watchAfterReset(const CheckContext &context, const Reading &reading, Clock::time_point reset,
                           double watchMs, bool rxdoneWasDone, const std::string &rxdataBefore) {
    LateEvents late;
    bool rxdoneLow = !rxdoneWasDone;
    for (;;) {
        const double at = millisecondsSince(reset);
        if (late.txdoneMs < 0 && reading.done(readFirstByte(context.path("txdone")))) late.txdoneMs = at;
        const bool rxdone = reading.done(readFirstByte(context.path("rxdone")));
        if (!rxdone) rxdoneLow = true;
        if (late.rxdoneMs < 0 && rxdone && rxdoneLow) late.rxdoneMs = at;
        if (at >= watchMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWatchStepMs));
    }
    const std::string rxdata = readAttribute(context.path("rxdata")).text;
    const FrameView view = viewFrame(rxdata);
    late.answer = rxdata != rxdataBefore && view.complete && view.sequence == kDroppedSequence;
    return late;
}

std::string describeLate(const LateEvents &late) {
    std::vector<std::string> seen;
    if (late.txdoneMs >= 0) seen.push_back("txdone rose " + formatMs(late.txdoneMs) + " after the reset");
    if (late.rxdoneMs >= 0) seen.push_back("rxdone rose " + formatMs(late.rxdoneMs) + " after the reset");
    if (late.answer)
        seen.push_back("rxdata holds its answer (sequence " + std::to_string(kDroppedSequence) + ")");
    std::string text;
    for (size_t i = 0; i < seen.size(); ++i)
        text += (i == 0 ? "" : i + 1 == seen.size() ? " and " : ", ") + seen[i];
    return text;
}

// The send after the reset goes through and gets its own answer. An
// empty return means it did; otherwise why not (a failure).
std::string judgeNextSend(const CheckContext &context, const Deadline &deadline, double sendMs,
                          TestResult *result) {
    TestResult scratch;
    Transfer next(context, deadline, &scratch);
    if (!next.send(kNextSequence)) {
        if (next.txdoneWait().end == WaitEnd::kTimeout) {
            return "txdone did not rise for the next send after the reset (waited " +
                   formatMs(next.txdoneWait().ms) + "; a send takes " + formatMs(sendMs) +
                   " here): the reset leaves the channel unable to send";
        }
        return "the next send after the reset does not go through: " +
               (scratch.failure.empty() ? scratch.reason : scratch.failure);
    }
    if (!next.awaitAnswer(false)) {
        TestResult quiet;
        resetChannel(context, &quiet);
        result->note(
            "the next send after the reset went out (txdone rose); its answer did not come in "
            "the test's time, so its sequence was not checked");
        return "";
    }
    const FrameView view = viewFrame(readAttribute(context.path("rxdata")).text);
    if (view.sequence != kNextSequence) {
        const std::string got = std::to_string(view.sequence);
        return "the next send's answer carries sequence " + got + ", not " + std::to_string(kNextSequence) +
               (view.sequence == kDroppedSequence ? " (the dropped send's)" : "") +
               ": the library reports \"Received out of sequence " + got + ", expecting " +
               std::to_string(kNextSequence) + "\"";
    }
    result->note("the next send after the reset went out and got its own answer (sequence " +
                 std::to_string(kNextSequence) + ")");
    return "";
}

// A reset while a send is going out (txlen written, txdone not yet risen)
// drops that send: no txdone and no answer come for it later, and the
// next send works. The send is as slow as the driver makes it (the time
// send measured); the reset must come well within it to judge anything.
// An empty return means the rule was judged (a failure, if broken, is on
// @p result); otherwise why it could not be.
std::string judgeDroppedSend(const CheckContext &context, const Deadline &deadline,
                             const std::string &resetText, TestResult *result) {
    const double sendMs = earlierFact(context, "send", "txdone_ms");
    if (sendMs <= 0) return "send measured no time a send takes here";
    const double answerMs = earlierFact(context, "receive", "rxdone_ms");
    const Reading reading = context.reading();

    const std::string rxdataBefore = readAttribute(context.path("rxdata")).text;
    if (exists(context.path("stream"))) writeAttribute(context.path("stream"), "3");
    const std::string frame = buildFrame(context.request, kDroppedSequence);
    const std::string length = Transfer::lengthText(frame.size()) + (reading.txlenLineEnd ? "\n" : "");
    int error = writeAttribute(context.path("txdata"), frame);
    const Clock::time_point sent = Clock::now();
    if (error == 0) error = writeAttribute(context.path("txlen"), length);
    if (error != 0) return "the send to be dropped was refused: " + describeErrno(error);
    if (reading.done(readFirstByte(context.path("txdone")))) {
        return "the driver finished the send " + formatMs(millisecondsSince(sent)) +
               " after the txlen write, before the reset could be written";
    }
    const bool rxdoneWasDone = reading.done(readFirstByte(context.path("rxdone")));
    error = writeAttribute(context.path("ccreset"), resetText);
    const Clock::time_point reset = Clock::now();
    const double gapMs = millisecondsSince(sent);
    if (error != 0) return "the reset during the send was refused: " + describeErrno(error);
    // Only a reset well within the time a send takes surely met it going out.
    if (gapMs >= sendMs / 2) {
        return "inconclusive: the reset came " + formatMs(gapMs) +
               " after the txlen write, too close to the " + formatMs(sendMs) + " a send takes here";
    }

    // When the dropped send's answer would come, and how long is left for
    // watching once the next send has its time.
    const double lateMs = sendMs + answerMs;
    const double planMs = std::max(lateMs * 1.5, lateMs + kWatchMarginMs);
    const double leftMs = deadline.remainingMs() - kNextSendReserveMs - 2 * sendMs;
    const double watchMs = std::min(planMs, leftMs);
    if (watchMs < sendMs + kLeastTxdoneMarginMs) {
        return "the test's time left (" + std::to_string(deadline.remainingMs()) +
               " ms) is short of watching for a late txdone and sending once more";
    }
    const LateEvents late = watchAfterReset(context, reading, reset, watchMs, rxdoneWasDone, rxdataBefore);
    if (late.any()) {
        result->fail("a send whose txlen was written " + formatMs(gapMs) +
                     " before the reset was not dropped by it: " + describeLate(late) +
                     "; the library's next request takes what comes of the old send for its own");
        return "";
    }
    result->note("a send reset " + formatMs(gapMs) + " after its txlen write (a send takes " +
                 formatMs(sendMs) + " here) was dropped: no txdone, no answer in the " + formatMs(watchMs) +
                 " watched after the reset");
    if (answerMs <= 0) {
        result->note(
            "how long an answer takes is not known here (receive saw none): a late answer was "
            "watched for as long as txdone");
    } else if (watchMs < lateMs + kWatchStepMs) {
        result->note("its answer would come about " + formatMs(lateMs) +
                     " after the txlen write, later than the test's time allowed to watch: only txdone "
                     "was seen not to rise");
    }
    const std::string next = judgeNextSend(context, deadline, sendMs, result);
    if (!next.empty()) result->fail(next);
    return "";
}

}  // namespace

// A pass rests on what the reset was seen to do: flags that read done
// before it read not done after it. Where neither flag reads done, an
// exchange of its own raises them; where none can, nothing the reset does
// can be seen.
void checkCcreset(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipActive({"ccreset", "txdone", "rxdone"}, false, result)) return;
    const Reading reading = context.reading();
    Flags before = readFlags(context, reading);
    std::string raisedBy;
    if (!before.any()) {
        const auto send = context.earlier.find("send");
        if (send == context.earlier.end() || !send->second.facts.value("txdone_rose", false)) {
            result->skip(
                "neither done flag reads done and no send raised one (needs send to pass): "
                "nothing a reset would clear, so its effect cannot be seen");
            return;
        }
        TestResult scratch;
        Transfer exchange(context, deadline, &scratch);
        if (exchange.send(kRaiseSequence)) exchange.awaitAnswer(false);
        before = readFlags(context, reading);
        if (!before.any()) {
            result->skip(
                "neither done flag reads done, not even after an exchange: nothing a reset "
                "would clear, so its effect cannot be seen");
            return;
        }
        raisedBy = " (after an exchange of its own)";
    }
    result->note("before the reset txdone reads " + state(before.tx) + ", rxdone " + state(before.rx) +
                 raisedBy);
    const std::string path = context.path("ccreset");
    std::string resetText = "1";
    const int error = writeAttribute(path, resetText);
    if (error != 0) {
        const bool withLineEnd = writeAttribute(path, "1\n") == 0;
        result->fail("ccreset refuses \"1\" with " + errnoName(error) +
                     (withLineEnd ? " but takes \"1\\n\": the library writes '1' with no line end, "
                                    "so its channel reset after a timeout does nothing"
                                  : ": the library's channel reset after a timeout does nothing"));
        if (!withLineEnd) return;
        result->note("what the reset does is judged on \"1\\n\", which ccreset takes");
        resetText = "1\n";
    }
    const Clock::time_point written = Clock::now();
    Flags after = readFlags(context, reading);
    // Only the flags that read done before are the reset's to clear.
    auto left = [&] { return Flags{before.tx && after.tx, before.rx && after.rx}; };
    while (left().any() && millisecondsSince(written) < kClearGraceMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kClearStepMs));
        after = readFlags(context, reading);
    }
    const Flags still = left();
    if (still.any()) {
        result->fail("after the reset " + named(still) +
                     (still.tx && still.rx ? " still read" : " still reads") + " done " +
                     std::to_string(kClearGraceMs) +
                     " ms after the write: the library's next wait takes the stale '1' for done");
        return;
    }
    const double ms = millisecondsSince(written);
    result->note("the reset turned " + named(before) + " to not done" +
                 (ms > kClearStepMs ? " " + formatMs(ms) + " after the write" : std::string()));
    const std::string unjudged = judgeDroppedSend(context, deadline, resetText, result);
    if (unjudged.empty()) return;
    if (result->ok()) {
        result->skip("the reset clears the done flags, but whether it drops a send going out was not seen: " +
                     unjudged);
    } else {
        result->note("whether the reset drops a send going out was not seen: " + unjudged);
    }
}

void restoreDriver(const CheckContext &context, const Deadline &, TestResult *result) {
    resetChannel(context, result);
    const std::string stream = context.path("stream");
    const std::string &before = context.streamBefore;
    if (before.empty() || !exists(stream)) return;
    const ReadResult now = readAttribute(stream);
    if (now.error == 0 && now.text == before) return;
    std::string value = before;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    const int error = writeAttribute(stream, value);
    result->note(error == 0 ? "stream written back to " + quoteText(value)
                            : "stream could not be written back to " + quoteText(value) + ": " +
                                  describeErrno(error));
}

}  // namespace wlcctl::conformance
