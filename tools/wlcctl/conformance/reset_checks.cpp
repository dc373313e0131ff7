// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// ccreset, and what the active tier does when it is done: reset the
// channel and write back the stream type it found.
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
    const int error = writeAttribute(path, "1");
    if (error != 0) {
        const bool withLineEnd = writeAttribute(path, "1\n") == 0;
        result->fail("ccreset refuses \"1\" with " + errnoName(error) +
                     (withLineEnd ? " but takes \"1\\n\": the library writes '1' with no line end, "
                                    "so its channel reset after a timeout does nothing"
                                  : ": the library's channel reset after a timeout does nothing"));
        if (!withLineEnd) return;
        result->note("what the reset does is judged on \"1\\n\", which ccreset takes");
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
