// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Groups the library's attribute accesses into requests (proprietary,
// bidirectional, authentication), the way the library makes them: readiness
// check, discard read of rxdata, authtype and stream, txdata and txlen, the
// txdone and rxdone waits, rxlen and the answer from rxdata. Each finished
// request says what the library will have returned, how long each done-flag
// wait took, and how long after the previous request it went out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "access.h"
#include "frame_decode.h"

namespace wlctimeline {

enum class RequestKind { Prop, Bidi, Auth, PropOrAuth };
const char *kindName(RequestKind kind);

enum class WaitOutcome { Done, TimedOut, Unfinished };

struct Wait {
    std::string flag;       // "txdone" or "rxdone"
    long long startNs = 0;  // the first read of the flag
    long long endNs = 0;    // the read that saw it set, or the end of the wait
    WaitOutcome outcome = WaitOutcome::Unfinished;
    int wakes = 0;
};

struct Request {
    int number = 0;  // 1 for the first request of the capture
    RequestKind kind = RequestKind::PropOrAuth;
    long long startNs = 0;
    long long endNs = 0;
    long long drainNs = -1;        // the discard read of rxdata: the pacing wait is over
    long long previousEndNs = -1;  // end of the request before, -1 for the first
    bool previousFailed = false;   // the request before ended in a failure
    std::string sent;              // bytes written to txdata
    bool wasSent = false;
    std::string answer;  // bytes read from rxdata
    bool answered = false;
    std::vector<Wait> waits;
    bool complete = false;      // false: cut short by the next request or the capture's end
    bool captureEnded = false;  // the capture ends inside the request
    int status = 0;             // what the library returns; the pad's code for an error frame
    bool padError = false;
    std::string reason;  // why it failed; empty on success
    // A replay diverged in this request or before it: its answers come from
    // the simulator's pad model, not from the recording.
    bool afterDivergence = false;
    std::string divergence;  // the divergence, in the request it fell in

    bool framed() const { return kind != RequestKind::Auth; }
    // A request the capture ends inside has not failed: nothing is known.
    bool failed() const { return (!complete && !captureEnded) || status != 0 || padError; }
    // From the previous request's end to the point where this one is past
    // its pacing wait; -1 for the first request.
    long long gapNs() const;
    // A gap shorter than the pacing after a request that failed: the
    // library moves its pacing deadline only after a complete exchange, so
    // the next request may follow at once. Legal, and easily taken for a
    // fault.
    bool shortGapAfterFailure() const;
    const Wait *wait(const std::string &flag) const;
};

// The library's pacing: a request starts at least this long after the
// previous complete exchange.
constexpr long long kRequestGapNs = 250LL * 1000 * 1000;

// What the views say of a short gap after a failed request.
constexpr const char *kShortGapAfterFailure =
    "the previous request failed: a failed request does not move the pacing deadline";

// The library's name for a status code ("WLC_ERR_TIMEOUT"), or "" for a
// code it has no name for.
std::string statusName(int status);
// "ok", "WLC_ERR_TIMEOUT (txdone did not rise; channel reset)", "pad error code 7", ...
std::string resultText(const Request &request);

class RequestTracker {
public:
    // @p driverEvents: the capture has the simulator's own events, so a
    // timed-out wait ends at its channel-reset event rather than at the
    // library's write to ccreset.
    explicit RequestTracker(bool driverEvents) : driverEvents_(driverEvents) {}

    // Feeds one step; returns the requests it finished (usually none).
    std::vector<Request> feed(const Access &step);
    // At the end of the capture: the request still open, if any.
    std::optional<Request> finish();
    // The request in progress, if any.
    const Request *current() const { return current_ ? &*current_ : nullptr; }

private:
    enum class Phase { Preamble, Sent, TxWait, RxWait, LengthRead };

    Request &begin(long long tsNs, std::vector<Request> &done);
    Request &ensure(long long tsNs, std::vector<Request> &done);
    void close(long long endNs, std::vector<Request> &done);
    void fail(long long endNs, int status, const std::string &reason, std::vector<Request> &done);
    void doneFlagRead(const Access &step);
    Wait *openWait(const std::string &flag);
    void timeOut(long long tsNs, std::vector<Request> &done);

    bool driverEvents_;
    std::optional<Request> current_;
    Phase phase_ = Phase::Preamble;
    bool sawReady_ = false;  // the current request began with its readiness check
    size_t expectedLength_ = 0;
    int count_ = 0;
    long long lastEndNs_ = -1;
    bool lastFailed_ = false;
    bool diverged_ = false;          // a replay divergence was seen
    std::string pendingDivergence_;  // seen between requests: the next one's
};

}  // namespace wlctimeline
