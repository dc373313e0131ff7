// The active tests that send: send, receive, fresh-answer and busy. Each
// uses its own sequence numbers, so that one answer is never taken for
// another's.
#include <cerrno>

#include "checks.h"
#include "transfer.h"

namespace wlcctl::conformance {
namespace {

constexpr uint8_t kSendSequence = 1;
constexpr uint8_t kReceiveSequence = 2;
constexpr uint8_t kFirstOfTwo = 3;
constexpr uint8_t kSecondOfTwo = 4;
constexpr uint8_t kBusySequence = 5;

std::string describeAnswer(const std::string &rxdata, size_t length) {
    const FrameView view = viewFrame(rxdata.substr(0, length));
    std::string text = "answer of " + std::to_string(length) + " bytes: frame type " +
                       std::to_string(view.type) + ", sequence " + std::to_string(view.sequence) + ", " +
                       std::to_string(view.payloadLength) + " payload bytes, CRC ok";
    if (view.type == 0x1f && view.payloadLength > 0) {
        text += " (an error frame: the pad's code " + std::to_string(static_cast<uint8_t>(rxdata[2])) + ")";
    }
    return text;
}

}  // namespace

void checkSend(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipUnless({"flag-text", "flag-pollable"}, {"txdata", "txlen", "txdone", "rxdone"}, result)) {
        return;
    }
    Transfer transfer(context, deadline, result);
    if (!transfer.send(kSendSequence)) return;
    const WaitReport &wait = transfer.txdoneWait();
    result->note("txdone rose and woke the waiter " + formatMs(wait.ms) + " after the txlen write" +
                 (wait.wakes > 1 ? " (" + std::to_string(wait.wakes) + " wakes)" : ""));
    result->facts["txdone_ms"] = wait.ms;
    // Leave the channel idle for the next test: take the answer if it comes.
    TestResult quiet;
    if (!transfer.awaitAnswer()) resetChannel(context, &quiet);
}

void checkReceive(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipUnless({"send"}, {"rxlen", "rxdata"}, result)) return;
    Transfer transfer(context, deadline, result);
    if (!transfer.send(kReceiveSequence)) return;
    if (!transfer.awaitAnswer()) return;
    result->note("rxdone rose and woke the waiter " + formatMs(transfer.rxdoneWait().ms) + " after txdone");
    result->facts["rxdone_ms"] = transfer.rxdoneWait().ms;
    std::string rxlen;
    std::string rxdata;
    transfer.readAnswer(&rxlen, &rxdata);
    const std::vector<std::string> problems = answerProblems(rxlen, rxdata, kReceiveSequence);
    for (const std::string &problem : problems)
        result->fail(problem);
    if (problems.empty()) {
        result->note("rxlen reads " + quoteText(rxlen) + "; " +
                     describeAnswer(rxdata, std::strtoul(rxlen.c_str(), nullptr, 10)));
    }
}

void checkFreshAnswer(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipUnless({"send"}, {"rxdata"}, result)) return;
    // An answer must be there to go stale: the one receive left, or one of
    // its own.
    uint8_t before = viewFrame(readAttribute(context.path("rxdata")).text).sequence;
    if (readFirstByte(context.path("rxdone")) != '1') {
        Transfer first(context, deadline, result);
        if (!first.send(kFirstOfTwo) || !first.awaitAnswer()) return;
        before = kFirstOfTwo;
    }
    Transfer second(context, deadline, result);
    if (!second.send(kSecondOfTwo)) return;
    // Where the library looks: rxdone, once the send's txdone rose.
    const char flag = readFirstByte(context.path("rxdone"));
    if (flag == '1') {
        const FrameView view = viewFrame(readAttribute(context.path("rxdata")).text);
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
    if (!second.awaitAnswer()) return;
    const FrameView view = viewFrame(readAttribute(context.path("rxdata")).text);
    if (view.sequence != kSecondOfTwo) {
        result->fail("rxdone rose for the next send, but rxdata holds sequence " +
                     std::to_string(view.sequence) + ", not " + std::to_string(kSecondOfTwo) +
                     ": the library reads a stale answer (\"Received out of sequence\")");
    }
}

void checkBusy(const CheckContext &context, const Deadline &, TestResult *result) {
    if (context.skipUnless({"send"}, {}, result)) return;
    const auto found = context.earlier.find("send");
    const double sendMs = found->second.facts.value("txdone_ms", 0.0);
    const std::string frame = buildFrame(context.request, kBusySequence);
    const std::string length = Transfer::lengthText(frame.size());
    if (exists(context.path("stream"))) writeAttribute(context.path("stream"), "3");
    int error = writeAttribute(context.path("txdata"), frame);
    if (error == 0) error = writeAttribute(context.path("txlen"), length);
    if (error != 0) {
        result->fail("the first send was refused: " + describeErrno(error));
        return;
    }
    const Clock::time_point firstWritten = Clock::now();
    if (readFirstByte(context.path("txdone")) == '1') {
        result->skip("the driver finished the send " + formatMs(millisecondsSince(firstWritten)) +
                     " after the txlen write, before a second one could be written");
        return;
    }
    error = writeAttribute(context.path("txlen"), length);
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
