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

std::string flagState(char first) { return first == '1' ? "done" : "not done"; }

}  // namespace

void checkCcreset(const CheckContext &context, const Deadline &, TestResult *result) {
    if (context.skipUnless({}, {"ccreset", "txdone", "rxdone"}, result)) return;
    const char txBefore = readFirstByte(context.path("txdone"));
    const char rxBefore = readFirstByte(context.path("rxdone"));
    result->note("before the reset txdone reads " + flagState(txBefore) + ", rxdone " + flagState(rxBefore));
    const std::string path = context.path("ccreset");
    const int error = writeAttribute(path, "1");
    if (error != 0) {
        const bool withLineEnd = writeAttribute(path, "1\n") == 0;
        result->fail("ccreset refuses \"1\" with " + errnoName(error) +
                     (withLineEnd ? " but takes \"1\\n\": the library writes '1' with no line end, "
                                    "so its channel reset after a timeout does nothing"
                                  : ": the library's channel reset after a timeout does nothing"));
        return;
    }
    const Clock::time_point written = Clock::now();
    char tx = readFirstByte(context.path("txdone"));
    char rx = readFirstByte(context.path("rxdone"));
    while ((tx == '1' || rx == '1') && millisecondsSince(written) < kClearGraceMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kClearStepMs));
        tx = readFirstByte(context.path("txdone"));
        rx = readFirstByte(context.path("rxdone"));
    }
    if (tx == '1' || rx == '1') {
        result->fail(std::string("after the reset ") + (tx == '1' ? "txdone" : "rxdone") +
                     " still reads '1': the library's next wait takes the old state for done");
        return;
    }
    const double ms = millisecondsSince(written);
    result->note("\"1\" accepted; both flags read not done" +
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
