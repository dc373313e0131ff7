// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "wire/frame.h"
#include "wlcproto.h"

namespace wlcctl::conformance {
namespace {

// The stream type of a proprietary request, written where the driver has
// the attribute.
constexpr const char *kPropStream = "3";
// How often a wait looks at the flag itself, and how long a flag may read
// '1' before its wake is taken as missing (a driver sets the value, then
// notifies).
constexpr int kWaitSliceMs = 100;
// This slice is also how late a rise read by value can be noticed, so it is kept shorter than the
// slice of a wait that expects a wake.
constexpr int kValueSliceMs = 10;
// Counted from the first look that finds the flag done with no wake; a wake that arrives within
// this time still ends the wait as a normal rise.
constexpr double kWakeGraceMs = 500;

// The mask keeps the text at two digits, so 300 (0x12c) gives "2c" and the buffer cannot be
// outgrown.
std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xffU);
    return text;
}

}  // namespace

// The payload is copied by its range and not as a C string, so zero bytes in it stay in the frame.
std::string buildFrame(const Request &request, uint8_t sequence) {
    return wire::buildFrame(request.type, sequence,
                            std::string(request.payload.begin(), request.payload.end()));
}

// Bytes too short to decode give the default view: not complete, sequence 0. Callers that compare
// only the sequence therefore rely on having sent a number other than 0.
FrameView viewFrame(const std::string &bytes) {
    const wire::Frame frame = wire::decodeFrame(bytes);
    FrameView view;
    if (frame.tooShort) return view;
    view.type = static_cast<uint8_t>(frame.type);
    view.sequence = static_cast<uint8_t>(frame.sequence);
    view.payloadLength = frame.length;
    view.complete = frame.lengthFits;
    view.crcOk = frame.crcOk();
    return view;
}

namespace {

// What the library makes of the answer, each check in its order.
AnswerVerdict judgeAsRead(const std::string &rxlenText, const std::string &rxdata, uint8_t sequence) {
    // The status starts as success, and the first check that fails returns through refuse(), so a
    // verdict from here holds one problem at most. The order of the checks decides which error is
    // named when several apply.
    AnswerVerdict verdict;
    auto refuse = [&verdict](int32_t status, const std::string &problem) {
        verdict.status = status;
        verdict.problems.push_back(problem);
        return verdict;
    };
    // One line, as a buffered line read of 19 characters gets it.
    std::string line = rxlenText.substr(0, 19);
    // The line end stays in the line, as a line read leaves it: "12\n34" becomes "12\n". A text
    // that is only a line end is therefore not empty here and falls to the parse check below, with
    // WLC_ERR_INVALID instead of WLC_ERR_IO.
    const size_t lineEnd = line.find('\n');
    if (lineEnd != std::string::npos) line.resize(lineEnd + 1);
    if (line.empty()) {
        return refuse(WLC_ERR_IO,
                      "rxlen reads nothing; the library reports \"Error reading rxlen\" (WLC_ERR_IO)");
    }
    char *end = nullptr;
    // strtoul skips leading white space and stops at the first character that is no digit, so
    // "12abc" gives 12. Only the low 16 bits are kept: 65536 becomes 0 and is refused, 65546
    // becomes 10.
    const unsigned long parsed = std::strtoul(line.c_str(), &end, 10);
    const unsigned long length = parsed & 0xffffUL;
    const std::string parseError = "\"Error parsing rxlen: " + std::to_string(length) + "\", WLC_ERR_INVALID";
    // No digits at all and a length of 0 end the same way; the end pointer left at the start tells
    // only of the first, so both are tested.
    if (end == line.c_str() || length == 0) {
        // Text after the first line end gets its own wording, since a length may well stand there,
        // where it is not read.
        const bool laterLine = lineEnd != std::string::npos && lineEnd + 1 < rxlenText.size();
        return refuse(
            WLC_ERR_INVALID,
            "rxlen reads " + quoteText(rxlenText) +
                (laterLine ? ": no length in its first line, the one the library reads" : ": no length") +
                "; the library refuses it (" + parseError + ")");
    }
    // Exactly 1024 still passes. This comes before the comparison with rxdata, so an oversized
    // length is reported as invalid and not as a short read.
    if (length > kAnswerCapacity) {
        return refuse(WLC_ERR_INVALID,
                      "rxlen reads " + quoteText(rxlenText) + ", taken as " + std::to_string(length) +
                          ": more than the " + std::to_string(kAnswerCapacity) +
                          " bytes the library's requests hold; it refuses it (" + parseError + ")");
    }
    // Only an overstated length is refused here. When rxdata holds more than the length, the bytes
    // after it are cut off and play no part in the checks below.
    if (length > rxdata.size()) {
        return refuse(WLC_ERR_IO, "rxlen reads " + quoteText(rxlenText) + " but rxdata holds " +
                                      std::to_string(rxdata.size()) +
                                      " bytes: rxlen is overstated; the library fails with \"Failed to read "
                                      "data, expected " +
                                      std::to_string(length) + ", got " + std::to_string(rxdata.size()) +
                                      "\" (WLC_ERR_IO)");
    }
    // The library's own tests of the frame, in its order.
    const std::string frame = rxdata.substr(0, length);
    // A frame with an empty payload already takes 3 bytes. Leaving here for 1 or 2 also keeps the
    // length - 3 further down from wrapping below zero.
    if (length <= 2) {
        return refuse(WLC_ERR_SHORT_PACKET,
                      "the answer is " + std::to_string(length) +
                          " bytes; the library reports \"Rxlen too small\" (WLC_ERR_SHORT_PACKET)");
    }
    const FrameView view = viewFrame(frame);
    // The sequence is compared before the length byte and the CRC, so a frame damaged in its
    // header is reported as out of sequence and not as a CRC error.
    if (view.sequence != sequence) {
        return refuse(WLC_ERR_SEQUENCE, "the answer carries sequence number " +
                                            std::to_string(view.sequence) + " for a request with " +
                                            std::to_string(sequence) +
                                            "; the library reports \"Received out of sequence " +
                                            std::to_string(view.sequence) + ", expecting " +
                                            std::to_string(sequence) + "\" (WLC_ERR_SEQUENCE)");
    }
    // For 5 bytes with a length byte of 4, the frame would need 7, and the message reads "04 >
    // 02": the payload claimed against the 5 - 3 bytes there is room for.
    if (!view.complete) {
        return refuse(WLC_ERR_INVALID, "the answer's length byte says " + std::to_string(view.payloadLength) +
                                           " payload bytes, more than the " + std::to_string(length) +
                                           " bytes of rxlen allow; the library reports \"datalen incorrect " +
                                           hexByte(static_cast<unsigned>(view.payloadLength)) + " > " +
                                           hexByte(static_cast<unsigned>(length - 3)) +
                                           "\" (WLC_ERR_INVALID)");
    }
    if (!view.crcOk) {
        return refuse(WLC_ERR_CRC,
                      "the answer's CRC does not match; the library reports \"CRC Error\" (WLC_ERR_CRC)");
    }
    // An error frame is a good answer whose status is the pad's code; one
    // without a code, or with code 0, is no success to the library either.
    if (view.type == wire::kErrorFrameType) {
        // The frame is known to be complete by now, so a payload that is not empty has its first
        // byte at index 2. The cast keeps codes from 0x80 up positive where char is signed. No
        // problem is added: the status alone carries the code.
        const uint8_t code = view.payloadLength > 0 ? static_cast<uint8_t>(frame[2]) : 0;
        verdict.status = code != 0 ? code : WLC_ERR_INVALID;
    }
    return verdict;
}

}  // namespace

// Works in two passes: judgeAsRead() settles the status, then a refusal is looked at again to see
// whether a hex length explains it. The second pass changes only the wording, never the status.
AnswerVerdict judgeAnswer(const std::string &rxlenText, const std::string &rxdata, uint8_t sequence) {
    AnswerVerdict verdict = judgeAsRead(rxlenText, rxdata, sequence);
    if (verdict.status == WLC_OK) return verdict;
    // A refusal that comes of a length shown in hex is named as such.
    std::string line = rxlenText.substr(0, 19);
    // The line is cut just as judgeAsRead() cuts it, so that both passes interpret the same
    // characters.
    const size_t lineEnd = line.find('\n');
    if (lineEnd != std::string::npos) line.resize(lineEnd + 1);
    const unsigned long length = std::strtoul(line.c_str(), nullptr, 10) & 0xffffUL;
    const unsigned long asHex = std::strtoul(line.c_str(), nullptr, 16);
    // The whole of rxdata is viewed here, not the part rxlen gives, because a misread length may
    // have cut the frame short.
    const FrameView whole = viewFrame(rxdata);
    // The 3 are the bytes of a frame besides its payload; the sum means something only when the
    // view is complete, which the condition below tests first.
    const size_t frameLength = whole.payloadLength + 3;
    // With 18 bytes in the frame and "12" in rxlen, decimal gives 12 and hex gives 18, so the hex
    // reading fits. A text such as "a" has no decimal value, leaves length at 0 and keeps its
    // first message.
    if (whole.complete && length != 0 && length != frameLength && asHex == frameLength) {
        verdict.problems = {
            "rxlen reads " + quoteText(rxlenText) + " for a frame of " + std::to_string(frameLength) +
            " bytes: that is the length in hex; the library reads rxlen in decimal and takes " +
            std::to_string(length) + " bytes"};
    }
    return verdict;
}

// The status is dropped here, so an error frame that is well formed gives an empty list although
// its status is not WLC_OK.
std::vector<std::string> answerProblems(const std::string &rxlenText, const std::string &rxdata,
                                        uint8_t sequence) {
    return judgeAnswer(rxlenText, rxdata, sequence).problems;
}

// A frame of 18 bytes gives "12", in lower case and with no 0x prefix. This is the opposite of
// rxlen, which is parsed as decimal.
std::string Transfer::lengthText(size_t length) {
    char text[24];
    std::snprintf(text, sizeof text, "%zx", length);
    return text;
}

// Each pass blocks for one slice at most. A wake leads to a fresh read of the flag and ends the
// wait if it is done; a slice without a wake looks at the value instead. The loop ends on a woken
// rise, a rise seen by value, a failing poll or the deadline.
WaitReport Transfer::waitFor(FlagWatch &watch, bool owned) {
    WaitReport report;
    const Clock::time_point start = Clock::now();
    Clock::time_point risenUnwoken{};
    bool seenUnwoken = false;
    // A rise without a wake is taken at once where the wake is not judged.
    const bool byValue = reading_.pollByValue || !owned;
    // Where poll reports nothing, the value is all there is to look at.
    const int sliceMs = byValue ? kValueSliceMs : kWaitSliceMs;
    // A flag that read done before the send tells nothing by reading done
    // until it has changed once; the send has usually just cleared it.
    const bool wasDone = reading_.done(watch.first());
    // The flag may have fallen between the opening of the watch and this point. Looking now
    // records that change, so that a later '1' counts as a new rise.
    bool seenNotDone = !reading_.done(readFirstByte(watch.path()));
    for (;;) {
        const int left = deadline_.remainingMs();
        if (left == 0) {
            // One last look at the deadline lets a rise count even if its grace time has not run
            // out. A flag that was done from the start and was never seen to change is still a
            // timeout.
            report.end = reading_.done(readFirstByte(watch.path())) && (!wasDone || seenNotDone)
                             ? WaitEnd::kRoseWithoutWake
                             : WaitEnd::kTimeout;
            report.ms = millisecondsSince(start);
            return report;
        }
        // The slice is cut to the time left, so the wait does not run past the deadline.
        const int woke = watch.wait(std::min(left, sliceMs));
        if (woke < 0 && !reading_.pollByValue) {
            // reportWait() describes this end from errno, so no call that could change errno may
            // come between the failing poll and that report.
            report.end = WaitEnd::kError;
            return report;
        }
        // A failing poll may return at once; without this sleep the loop would spin until the
        // deadline.
        if (woke < 0) std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
        if (woke == 1) {
            // Wakes that find the flag not done are counted too. A driver that notifies both the
            // clearing and the setting of the flag gives two wakes, and only the second ends the
            // wait.
            ++report.wakes;
            char first = '\0';
            if (watch.reopen(&first) == 0 && reading_.done(first)) {
                report.end = WaitEnd::kRisen;
                report.ms = millisecondsSince(start);
                return report;
            }
            continue;
        }
        // Nothing woke the waiter: has the flag risen all the same?
        const bool done = reading_.done(readFirstByte(watch.path()));
        if (!done) seenNotDone = true;
        // A '1' left from before the send is ignored until something shows a change: a look that
        // found it not done, or a wake, even one that came while it was clear.
        if ((wasDone && report.wakes == 0 && !seenNotDone) || !done) continue;
        if (byValue) {
            report.end = WaitEnd::kRoseWithoutWake;
            report.ms = millisecondsSince(start);
            return report;
        }
        // Only a wait that judges the wake gets here. The first such look starts the grace time,
        // and the loop goes on polling so that a late notification can still be received.
        if (!seenUnwoken) {
            seenUnwoken = true;
            risenUnwoken = Clock::now();
        } else if (millisecondsSince(risenUnwoken) > kWakeGraceMs) {
            report.end = WaitEnd::kRoseWithoutWake;
            report.ms = millisecondsSince(start);
            return report;
        }
    }
}

// Returns whether the exchange can go on, not whether the test passed: a rise with its wake
// missing records a failure for the test that owns the flag and still returns true, so the later
// steps are judged as well.
bool Transfer::reportWait(const std::string &flag, const WaitReport &report, bool owned, TestResult *into) {
    const std::string owner = flag == "txdone" ? "send" : "receive";
    switch (report.end) {
    case WaitEnd::kRisen: return true;
    case WaitEnd::kRoseWithoutWake:
        if (owned && !reading_.pollByValue) {
            into->fail(flag +
                       " reads '1' but never woke the waiter blocked in poll: the driver "
                       "does not notify " +
                       flag +
                       " (sysfs_notify); the library waits its whole "
                       "timeout, then resets the channel");
        } else if (!reading_.pollByValue) {
            into->note(flag + " read done before a wake came; taken as risen (whether it wakes is " + owner +
                       "'s rule)");
        }
        return true;
    // Outside the owning test a timeout becomes a skip, and only while the result is still good,
    // so a failure recorded earlier is not replaced by it.
    case WaitEnd::kTimeout:
        if (owned) {
            into->timeOut(flag + " did not rise in the test's time (waited " + formatMs(report.ms) + ")");
        } else if (into->ok()) {
            into->skip(flag + " did not rise in the test's time (waited " + formatMs(report.ms) +
                       "); whether it rises in time is " + owner + "'s rule");
        }
        return false;
    case WaitEnd::kError: into->fail("poll on " + flag + " fails: " + describeErrno(errno)); return false;
    }
    return false;
}

// The order matters: both flags are opened before the length is written, because that write starts
// the send and the watches must hold the state from before it.
bool Transfer::send(uint8_t sequence) {
    const std::string frame = buildFrame(context_.request, sequence);
    // As the library before every request: the stream type, then one byte of
    // rxdata read and dropped.
    if (exists(context_.path("stream"))) {
        const int error = writeAttribute(context_.path("stream"), kPropStream);
        if (error != 0) result_->note("stream refuses \"3\": " + describeErrno(error));
    }
    FlagWatch discard;
    discard.open(context_.path("rxdata"));

    // rxdone is opened here and not in awaitAnswer(), since the answer may arrive while txdone is
    // still being waited for.
    int error = txdone_.open(context_.path("txdone"));
    if (error == 0) error = rxdone_.open(context_.path("rxdone"));
    if (error != 0) {
        result_->fail("a done flag does not open: " + describeErrno(error));
        return false;
    }
    error = writeAttribute(context_.path("txdata"), frame);
    if (error != 0) {
        result_->fail("txdata refuses the " + std::to_string(frame.size()) +
                      "-byte frame: " + describeErrno(error) + " (the library does not look at this write)");
        return false;
    }
    const std::string length = lengthText(frame.size());
    error = writeAttribute(context_.path("txlen"), reading_.txlenLineEnd ? length + "\n" : length);
    // Busy is set apart from the other errors because it says nothing of the text's form; trying
    // again with a line end could only confuse the finding.
    if (error == EBUSY) {
        result_->fail("txlen refuses " + quoteText(length) +
                      " with EBUSY: another send is in progress (stop the charging service before "
                      "--active)");
        return false;
    }
    if (error != 0) {
        // The second try tells a driver that insists on a line end from one that refuses the
        // length altogether. The failure is recorded in both cases.
        txlenTookLineEnd_ = writeAttribute(context_.path("txlen"), length + "\n") == 0;
        result_->fail("txlen refuses " + quoteText(length) + " with " + errnoName(error) +
                      (txlenTookLineEnd_ ? " but takes " + quoteText(length + "\n") +
                                               ": the library writes the length with no line end, so "
                                               "every send fails"
                                         : "; every send of the library fails") +
                      " (\"Failed to write txlen\", " +
                      (error == EOPNOTSUPP ? "WLC_ERR_NOT_SUPPORTED" : "WLC_ERR_IO") + ")");
        // With the line end the send went out: the rest is still judged.
        if (!txlenTookLineEnd_) return false;
        result_->note("the send went out with " + quoteText(length + "\n") +
                      "; txdone is judged on that one");
    }
    txdoneWait_ = waitFor(txdone_, owns_ == Owns::kTxdone);
    return reportWait("txdone", txdoneWait_, owns_ == Owns::kTxdone, result_);
}

// Needs a send() before it, which opens the watch used here. The time reported runs from this
// call, so it does not include the wait for txdone.
bool Transfer::awaitAnswer(bool report) {
    rxdoneWait_ = waitFor(rxdone_, owns_ == Owns::kRxdone);
    TestResult unused;
    return reportWait("rxdone", rxdoneWait_, owns_ == Owns::kRxdone, report ? result_ : &unused);
}

void Transfer::readAnswer(std::string *rxlen, std::string *rxdata) const {
    *rxlen = readAttribute(context_.path("rxlen")).text;
    *rxdata = readAttribute(context_.path("rxdata")).text;
}

// A driver without ccreset is left alone without a note. Trouble here is only noted and never
// fails the test that asked for the reset.
void resetChannel(const CheckContext &context, TestResult *result) {
    const std::string path = context.path("ccreset");
    if (!exists(path)) return;
    int error = writeAttribute(path, "1");
    // The line end is tried only after a refusal, so a driver that takes "1" is reset once. The
    // first error is kept, because both notes name the refusal of "1".
    if (error != 0 && writeAttribute(path, "1\n") == 0) {
        result->note("channel reset with \"1\\n\" (ccreset refuses \"1\": " + errnoName(error) + ")");
        return;
    }
    if (error != 0) {
        result->note("the channel could not be reset: ccreset refuses \"1\": " + describeErrno(error));
        return;
    }
    result->note("channel reset");
}

}  // namespace wlcctl::conformance
