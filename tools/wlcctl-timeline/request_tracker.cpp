// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "request_tracker.h"

#include <cerrno>
#include <cstdlib>

namespace wlctimeline {

// Rebuilds requests from a capture's steps and puts their results into words. feed() takes the
// steps in capture order and moves the open request through its phases, from preamble through
// sending and the two waits to the length read, by the attribute a step touches and how it went.
// begin() opens a request, close() ends it, directly or through fail(), and finish() gives up the
// one still open after the last step. The previous end, the previous failure and a replay's
// divergence outlive a request in the tracker, and begin() copies them into the next.
const char *kindName(RequestKind kind) {
    switch (kind) {
    case RequestKind::Prop: return "prop";
    case RequestKind::Bidi: return "bidi";
    case RequestKind::Auth: return "auth";
    case RequestKind::PropOrAuth: break;
    }
    return "prop or auth";
}

// Counts up to the end of the discard read, or to the request's start when none was seen. With a
// previous end of 1000, a start of 1500 and a discard read ending at 4000 the gap is 3000; -1
// means that no previous end is known.
long long Request::gapNs() const {
    if (previousEndNs < 0) return -1;
    return (drainNs >= 0 ? drainNs : startNs) - previousEndNs;
}

// A negative gap never counts as short, and a gap of exactly kRequestGapNs is long enough.
bool Request::shortGapAfterFailure() const {
    const long long gap = gapNs();
    return previousFailed && gap >= 0 && gap < kRequestGapNs;
}

const Wait *Request::wait(const std::string &flag) const {
    for (const Wait &w : waits) {
        if (w.flag == flag) return &w;
    }
    return nullptr;
}

// A code without a name gives an empty string, for which resultText puts "status N".
std::string statusName(int status) {
    switch (status) {
    case 0: return "WLC_OK";
    case 1: return "WLC_ERR_SHORT_PACKET";
    case 2: return "WLC_ERR_CRC";
    case 3: return "WLC_ERR_INVALID";
    case 5: return "WLC_ERR_IO";
    case 6: return "WLC_ERR_NOT_FOUND";
    case 9: return "WLC_ERR_TIMEOUT";
    case 10: return "WLC_ERR_SEQUENCE";
    case 11: return "WLC_ERR_TLV_LENGTH";
    case 12: return "WLC_ERR_BUSY";
    case 13: return "WLC_ERR_NOT_SUPPORTED";
    default: return "";
    }
}

// The order of the tests matters: finish() clears complete as well as setting captureEnded, so the
// cut is tested first, and an error frame may carry code 0, which must not read as "ok".
std::string resultText(const Request &request) {
    if (request.captureEnded) return "capture cut short inside the request";
    if (!request.complete) return "unfinished (" + request.reason + ")";
    if (request.padError) return "pad error code " + std::to_string(request.status);
    if (request.status == 0) return "ok";
    std::string name = statusName(request.status);
    if (name.empty()) name = "status " + std::to_string(request.status);
    return name + " (" + request.reason + ")";
}

namespace {

// Linux gives EOPNOTSUPP and ENOTSUP the same number, so either spelling means 13; other errors
// count as a plain I/O error, 5.
int statusOfRefusedTxlen(const std::string &error) {
    if (error == "EBUSY") return 12;
    if (error == "EOPNOTSUPP" || error == "ENOTSUP") return 13;
    return 5;
}

// A read further on in the file, such as the one that meets its end, is no new sample of the
// attribute.
bool isFirstRead(const Access &step) { return step.op == Op::Read && step.offset == 0; }

bool isDoneFlag(const std::string &attr) { return attr == "txdone" || attr == "rxdone"; }

// rxlen as the library reads it: decimal, leading blanks skipped, parsing
// stops at the first non-digit, low 16 bits kept; 0 when nothing parses.
unsigned receivedLength(const std::string &text) {
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(begin, &end, 10);
    if (end == begin) return 0;
    // The cut to 16 bits comes before feed() applies its limit of 1024: "65540" is 0x10004 and
    // counts as 4, while "2000" is refused.
    return static_cast<unsigned>(value & 0xffffu);
}

}  // namespace

// A request pushed out by the next one does not pass through close(), so lastEndNs_ and
// lastFailed_ still tell of the last request that was closed.
Request &RequestTracker::begin(long long tsNs, std::vector<Request> &done) {
    if (current_) {
        current_->reason = "another request began";
        current_->complete = false;
        done.push_back(*current_);
        current_.reset();
    }
    current_.emplace();
    current_->number = ++count_;
    current_->startNs = tsNs;
    current_->endNs = tsNs;
    current_->previousEndNs = lastEndNs_;
    current_->previousFailed = lastFailed_;
    // The mark goes to every request begun after a divergence, the text only to the first of them.
    current_->afterDivergence = diverged_;
    current_->divergence = std::move(pendingDivergence_);
    // A moved-from string has no specified value; without this the text could turn up again in a
    // later request.
    pendingDivergence_.clear();
    phase_ = Phase::Preamble;
    sawReady_ = false;
    return *current_;
}

Request &RequestTracker::ensure(long long tsNs, std::vector<Request> &done) {
    if (!current_) begin(tsNs, done);
    return *current_;
}

// Needs an open request, and ends every reference or pointer into it. The end and the failure are
// saved here for the next request's gapNs() and shortGapAfterFailure().
void RequestTracker::close(long long endNs, std::vector<Request> &done) {
    current_->endNs = endNs;
    current_->complete = true;
    lastEndNs_ = endNs;
    lastFailed_ = current_->failed();
    done.push_back(*current_);
    current_.reset();
}

void RequestTracker::fail(long long endNs, int status, const std::string &reason,
                          std::vector<Request> &done) {
    // Both are set before close(), which asks failed() and copies the request out.
    current_->status = status;
    current_->reason = reason;
    close(endNs, done);
}

// A wait that is done or timed out is passed over, so a later read of the same flag begins a new
// one. The pointer is good only until waits grows.
Wait *RequestTracker::openWait(const std::string &flag) {
    if (!current_) return nullptr;
    for (Wait &w : current_->waits) {
        if (w.flag == flag && w.outcome == WaitOutcome::Unfinished) return &w;
    }
    return nullptr;
}

// Reads of a flag stretch one wait until the first byte is '1': reads at 10, 20 and 30 that give
// 0, 0 and 1 make a single wait from 10 to the end of the third read.
void RequestTracker::doneFlagRead(const Access &step) {
    if (!current_) return;  // a flag read outside a request tells nothing
    Wait *wait = openWait(step.attr);
    if (!wait) {
        current_->waits.push_back(Wait{step.attr, step.tsNs, step.tsNs, WaitOutcome::Unfinished, 0});
        wait = &current_->waits.back();
    }
    wait->endNs = step.tsNs + step.durNs;
    current_->endNs = wait->endNs;
    if (step.bytes.empty() || step.bytes[0] != '1') return;
    wait->outcome = WaitOutcome::Done;
    phase_ = step.attr == "txdone" ? Phase::RxWait : Phase::LengthRead;
    // begin() leaves the previous request's length in place; the rxlen branch takes a new one only
    // while this is 0.
    if (step.attr == "rxdone") expectedLength_ = 0;
}

void RequestTracker::timeOut(long long tsNs, std::vector<Request> &done) {
    // The phase names the flag only when no wait timed out; otherwise the last such wait does.
    std::string flag = phase_ == Phase::RxWait ? "rxdone" : "txdone";
    for (Wait &w : current_->waits) {
        // A wait whose poll ran out earlier is already marked and keeps its own end.
        if (w.outcome == WaitOutcome::Unfinished) {
            w.outcome = WaitOutcome::TimedOut;
            w.endNs = tsNs;
        }
        if (w.outcome == WaitOutcome::TimedOut) flag = w.flag;
    }
    fail(tsNs, 9, flag + " did not rise; channel reset", done);
}

// Returns the requests this step ended, oldest first. There can be two: an rxdata that cannot be
// opened after the preamble pushes out the open request and fails the new one.
std::vector<Request> RequestTracker::feed(const Access &step) {
    std::vector<Request> done;
    const std::string &attr = step.attr;
    if (step.op == Op::Divergence) {
        // The simulator reports a divergence before the access that caused
        // it: that access is in the open request or begins the next one.
        diverged_ = true;
        // A request already marked keeps the text it has. Between requests a later text replaces
        // an earlier one.
        if (current_ && !current_->afterDivergence) {
            current_->afterDivergence = true;
            current_->divergence = step.text;
        } else if (!current_) {
            pendingDivergence_ = step.text;
        }
        return done;
    }
    if (step.op == Op::ChannelReset) {
        if (current_ && (phase_ == Phase::TxWait || phase_ == Phase::RxWait)) timeOut(step.tsNs, done);
        return done;
    }
    const bool openFailed = step.op == Op::Open && step.failed();
    const std::string cannotOpen = attr + " cannot be opened (" + step.error + ")";
    const long long endNs = step.tsNs + step.durNs;

    if (attr == "wpc_ready") {
        if (!isFirstRead(step) && !openFailed) return done;
        // A request that has had its readiness read or its discard read, or is past the preamble,
        // cannot take this read, so the next one begins. One opened by an authtype or stream write
        // alone still takes it.
        if (!current_ || sawReady_ || phase_ != Phase::Preamble || current_->drainNs >= 0) {
            begin(step.tsNs, done);
        }
        // Comes after begin(), which clears it; the txdata branch tells prop from bidi by it.
        sawReady_ = true;
        current_->endNs = endNs;
        // A readiness flag that cannot be opened lets the request through.
        if (!openFailed && (step.bytes.empty() || (step.bytes[0] != '1' && step.bytes[0] != 'Y'))) {
            fail(endNs, 5, "WPC not ready", done);
        }
    } else if (attr == "rxdata") {
        // rxdata holds the answer only once rxdone has risen and rxlen has given a length; at
        // other times the read is a discard read.
        const bool answerRead = current_ && phase_ == Phase::LengthRead && expectedLength_ > 0;
        if (answerRead && openFailed) {
            fail(endNs, 5, cannotOpen, done);
        } else if (answerRead && isFirstRead(step)) {
            // The library reads as many bytes as rxlen announced.
            current_->answer = step.bytes.substr(0, expectedLength_);
            // Set before the size is tested, so that an answer cut short is still described on the
            // page.
            current_->answered = true;
            if (step.bytes.size() < expectedLength_) {
                fail(endNs, 5,
                     "rxdata held " + std::to_string(step.bytes.size()) + " of " +
                         std::to_string(expectedLength_) + " bytes",
                     done);
            } else if (current_->framed()) {
                const FrameVerdict verdict =
                    judgeAnswer(decodeFrame(current_->answer),
                                current_->wasSent ? decodeFrame(current_->sent).sequence : -1);
                current_->padError = verdict.padError;
                // An accepted frame comes this way too: status 0 and an empty reason make the
                // result "ok".
                fail(endNs, verdict.status, verdict.reason, done);
            } else {
                // Without a frame there is only the length to test, and it has been met.
                close(endNs, done);
            }
        } else if (!answerRead && (isFirstRead(step) || openFailed)) {
            // The discard read before a request: a bidirectional request
            // begins with it, the others come to it after their preamble.
            if (!current_ || phase_ != Phase::Preamble || current_->drainNs >= 0) begin(step.tsNs, done);
            // Besides ending the gap, a set drainNs makes the next readiness or discard read begin
            // another request.
            current_->drainNs = endNs;
            current_->endNs = endNs;
            if (openFailed) fail(endNs, 5, cannotOpen, done);
        }
    } else if (attr == "authtype" && (step.op == Op::Write || openFailed)) {
        Request &request = ensure(step.tsNs, done);
        request.kind = RequestKind::Auth;
        // Written before fail(), after which the reference is dead.
        request.endNs = endNs;
        // The library tests that authtype exists before it opens it.
        if (openFailed && step.text == "lookup")
            fail(endNs, 6, "no authtype attribute", done);
        else if (openFailed)
            fail(endNs, 5, cannotOpen, done);
    } else if (attr == "stream" && step.op == Op::Write) {
        Request &request = ensure(step.tsNs, done);
        // Other values leave the kind open for the txdata branch to settle.
        if (step.bytes == "1")
            request.kind = RequestKind::Auth;
        else if (step.bytes == "3")
            request.kind = RequestKind::Prop;
        request.endNs = endNs;
    } else if (attr == "txdata" && (step.op == Op::Write || openFailed)) {
        // Once txdata is written the preamble is over, so a second write belongs to a new request.
        if (!current_ || phase_ != Phase::Preamble) begin(step.tsNs, done);
        Request &request = *current_;
        if (request.kind == RequestKind::PropOrAuth) {
            // No stream written: a driver without that attribute (prop), or
            // a bidirectional request, which has no readiness check either.
            request.kind = sawReady_ ? RequestKind::Prop : RequestKind::Bidi;
        }
        request.endNs = endNs;
        if (openFailed) {
            fail(endNs, 5, cannotOpen, done);
        } else {
            // Kept whole, since the answer is later judged against the sequence number decoded
            // from it.
            request.sent = step.bytes;
            request.wasSent = true;
            phase_ = Phase::Sent;
        }
    } else if (attr == "txlen" && current_ && phase_ == Phase::Sent && (step.op == Op::Write || openFailed)) {
        current_->endNs = endNs;
        if (openFailed)
            fail(endNs, 5, cannotOpen, done);
        else if (step.failed())
            fail(endNs, statusOfRefusedTxlen(step.error), "txlen refused with " + step.error, done);
        else
            phase_ = Phase::TxWait;
    } else if (isDoneFlag(attr) && current_) {
        if (openFailed) {
            fail(endNs, 5, cannotOpen, done);
        } else if (isFirstRead(step)) {
            doneFlagRead(step);
        } else if (step.op == Op::Wake || (step.op == Op::Poll && step.poll == PollOutcome::Woken)) {
            if (Wait *wait = openWait(attr)) ++wait->wakes;
        } else if (step.op == Op::Poll && step.poll == PollOutcome::TimedOut) {
            // The wait ran out; the channel reset follows.
            if (Wait *wait = openWait(attr)) {
                // The request stays open here; timeOut() closes it at the reset.
                wait->endNs = endNs;
                wait->outcome = WaitOutcome::TimedOut;
            }
        }
    } else if (attr == "ccreset" && current_ && (phase_ == Phase::TxWait || phase_ == Phase::RxWait)) {
        // Without the driver's own reset event, the library's request for
        // one ends the wait; a reset that cannot be opened ends it too.
        if ((step.op == Op::Write && !driverEvents_) || openFailed) timeOut(step.tsNs, done);
    } else if (attr == "rxlen" && current_ && phase_ == Phase::LengthRead && expectedLength_ == 0) {
        if (openFailed) {
            fail(endNs, 5, cannotOpen, done);
        } else if (isFirstRead(step)) {
            const unsigned length = receivedLength(step.bytes);
            std::string text = step.bytes;
            // A line end would otherwise land inside the quoted reason.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            current_->endNs = endNs;
            // An empty read is an I/O error (5), a zero or oversized length an invalid answer (3);
            // 1024 itself still passes.
            if (step.bytes.empty())
                fail(endNs, 5, "rxlen empty", done);
            else if (length == 0)
                fail(endNs, 3, "rxlen \"" + text + "\" is no length", done);
            else if (length > 1024)
                fail(endNs, 3, "rxlen " + std::to_string(length) + " over 1024", done);
            else
                expectedLength_ = length;
        }
    }
    return done;
}

// Meant for after the last step. Waits still open stay Unfinished, since nothing shows how they
// ended.
std::optional<Request> RequestTracker::finish() {
    if (!current_) return std::nullopt;
    Request request = *current_;
    current_.reset();
    request.complete = false;
    request.captureEnded = true;
    request.reason = "the capture ends here";
    return request;
}

}  // namespace wlctimeline
