// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// One framed exchange over the driver's attributes, step by step, as the
// library makes it, with what the driver did at each step kept for the
// diagnostics: the frame to txdata, its length to txlen, the waits on the
// done flags, the answer from rxlen and rxdata.
#pragma once

#include <cstdint>
#include <string>

#include "attribute_io.h"
#include "checks.h"

namespace wlcctl::conformance {

// The frame of @p request with sequence number @p sequence (0 to 7).
std::string buildFrame(const Request &request, uint8_t sequence);

struct FrameView {
    bool complete = false;  // at least the header, the length byte and N + 1 more bytes
    uint8_t type = 0;
    uint8_t sequence = 0;
    size_t payloadLength = 0;
    bool crcOk = false;
};
// What the bytes at the start of rxdata hold.
FrameView viewFrame(const std::string &bytes);

// The room the library's requests give an answer.
constexpr size_t kAnswerCapacity = 1024;

// What the library makes of an answer: the status its request returns and,
// unless that is WLC_OK, why.
struct AnswerVerdict {
    int32_t status = 0;
    std::vector<std::string> problems;
};
// An answer as the library reads it: rxlen's text (its first line, at most
// 19 characters), the bytes rxdata holds from the start and the sequence
// number sent.
AnswerVerdict judgeAnswer(const std::string &rxlenText, const std::string &rxdata, uint8_t sequence);
// judgeAnswer()'s problems: empty when the library would accept the answer.
std::vector<std::string> answerProblems(const std::string &rxlenText, const std::string &rxdata,
                                        uint8_t sequence);

enum class WaitEnd {
    kRisen,            // a wake, after which the flag read '1'
    kRoseWithoutWake,  // the flag reads '1', but no wake came
    kTimeout,
    kError,
};

struct WaitReport {
    WaitEnd end = WaitEnd::kTimeout;
    double ms = 0;  // from the start of the wait to the wake
    int wakes = 0;
};

// Which of the two waits a test judges: a rise without a wake, or no rise in
// the test's time, is a failure only of the test whose rule it is (send
// for txdone, receive for rxdone); in any other test it is a note, or a
// skip when nothing rose.
enum class Owns { kNothing, kTxdone, kRxdone };

class Transfer {
public:
    Transfer(const CheckContext &context, const Deadline &deadline, TestResult *result,
             Owns owns = Owns::kNothing)
        : context_(context), reading_(context.reading()), deadline_(deadline), result_(result), owns_(owns) {}

    // Sends the request with @p sequence and waits for txdone: true when
    // txdone rose (with a wake, or read by its value where the wake is not
    // this test's to judge). Otherwise @p result says why.
    bool send(uint8_t sequence);
    // Waits for rxdone after send(); its watch read the flag before the
    // send, so only a notified change wakes it. True when rxdone rose, as
    // send(). With @p report false what happens is left out of the result.
    bool awaitAnswer(bool report = true);
    // Reads rxlen and rxdata.
    void readAnswer(std::string *rxlen, std::string *rxdata) const;

    // The txlen text of a frame of @p length bytes: hex, no line end.
    static std::string lengthText(size_t length);

    const WaitReport &txdoneWait() const { return txdoneWait_; }
    const WaitReport &rxdoneWait() const { return rxdoneWait_; }
    // txlen refused the length without a line end and took it with one.
    bool txlenTookLineEnd() const { return txlenTookLineEnd_; }

private:
    WaitReport waitFor(FlagWatch &watch, bool owned);
    bool reportWait(const std::string &flag, const WaitReport &report, bool owned, TestResult *into);

    const CheckContext &context_;
    const Reading reading_;
    const Deadline &deadline_;
    TestResult *result_;
    Owns owns_;
    FlagWatch txdone_;
    FlagWatch rxdone_;
    WaitReport txdoneWait_;
    WaitReport rxdoneWait_;
    bool txlenTookLineEnd_ = false;
};

// Writes '1' to ccreset (with a line end when the driver takes only that)
// so the channel is left reset; a note on @p result says what happened.
void resetChannel(const CheckContext &context, TestResult *result);

}  // namespace wlcctl::conformance
