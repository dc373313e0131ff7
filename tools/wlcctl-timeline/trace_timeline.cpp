// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "trace_timeline.h"

#include <cstdio>
#include <set>

#include "frame_decode.h"
#include "simulator_trace.h"

namespace wlctimeline {

namespace {

// The attributes a request goes through; status reads are left out unless
// asked for.
const std::set<std::string> kExchangeAttributes = {"wpc_ready", "authtype", "stream",   "rxdata",
                                                   "txdata",    "txlen",    "txdone",   "rxdone",
                                                   "rxlen",     "ccreset",  "authstart"};

// A pacing sleep shorter than this is not worth a line of its own.
constexpr long long kPacingShownNs = 10LL * 1000 * 1000;

bool isDoneFlag(const std::string &attr) { return attr == "txdone" || attr == "rxdone"; }

std::string byteCount(size_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

// Text attributes show their text (without the line end), binary ones
// their bytes in hex.
std::string value(const Access &step) {
    if (step.attr != "txdata" && step.attr != "rxdata" && printable(step.bytes)) {
        std::string text = step.bytes;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return "\"" + text + "\"";
    }
    if (step.bytes.empty()) return "nothing";
    return byteCount(step.bytes.size()) + " " + toHex(step.bytes);
}

}  // namespace

std::string milliseconds(long long ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(ns) / 1e6);
    return text;
}

std::string waitText(const Wait &wait) {
    std::string text = wait.flag + " " + milliseconds(wait.endNs - wait.startNs);
    if (wait.outcome == WaitOutcome::TimedOut) text += " timed out";
    if (wait.outcome == WaitOutcome::Unfinished) text += " unfinished";
    return text;
}

long long pacingNs(const Request &request) {
    return request.drainNs >= 0 && request.drainNs > request.startNs ? request.drainNs - request.startNs : 0;
}

std::string Timeline::summary(const Request &request) {
    std::string text = kindName(request.kind);
    if (request.wasSent && request.framed()) {
        const Frame frame = decodeFrame(request.sent);
        char head[40];
        std::snprintf(head, sizeof head, " type 0x%02x seq %d", frame.type, frame.sequence);
        text += head;
    } else if (request.wasSent) {
        text += " message of " + byteCount(request.sent.size());
    }
    text += ": ";
    if (request.captureEnded) {
        // Nothing says the request failed: the capture stops inside it (a
        // trace that could not be written on, a capture stopped early).
        text += resultText(request);
    } else if (request.failed()) {
        text += "FAILED " + resultText(request);
    } else if (request.framed()) {
        const size_t payload = decodeFrame(request.answer).length;
        text +=
            "ok, answer of " + std::to_string(payload) + (payload == 1 ? " payload byte" : " payload bytes");
    } else {
        text += "ok, answer of " + byteCount(request.answer.size());
    }
    text += "; ";
    if (request.waits.empty()) text += "no done-flag wait";
    for (size_t i = 0; i < request.waits.size(); ++i) {
        text += (i ? ", " : "") + waitText(request.waits[i]);
    }
    const long long gap = request.gapNs();
    if (request.previousEndNs < 0)
        text += "; first request";
    else if (gap < 0)
        text += "; time went backwards since the previous request";
    else
        text += "; gap " + milliseconds(gap) + " since the previous request";
    if (request.shortGapAfterFailure()) text += std::string(" (") + kShortGapAfterFailure + ")";
    if (request.afterDivergence) text += "; after divergence";
    return text;
}

bool Timeline::shown(const std::string &attr) const {
    return allAttributes_ || kExchangeAttributes.count(attr) != 0;
}

std::string Timeline::line(long long tsNs, const std::string &who, const std::string &what) const {
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "%9.3f ms  %-13s ", static_cast<double>(tsNs - originNs_) / 1e6,
                  who.c_str());
    return prefix + what;
}

std::string Timeline::summaryLine(const Request &request) const {
    return line(request.endNs, "request " + std::to_string(request.number), summary(request));
}

// Indented under the step it explains, in the column of the step's text.
std::string Timeline::continuation(const std::string &what) { return std::string(28, ' ') + what; }

// The library reads a done flag, waits in poll() when it is not '1', and
// reads it again after every wake: the wait runs from the first "not done"
// read to the read that sees '1'.
std::vector<std::string> Timeline::doneFlagRead(long long tsNs, long long endNs, const std::string &attr,
                                                const std::string &bytes) {
    const bool done = !bytes.empty() && bytes[0] == '1';
    auto open = waitStartNs_.find(attr);
    if (done) {
        if (open == waitStartNs_.end()) return {line(tsNs, attr, "already done")};
        // To the end of the read that saw '1', as the request's summary
        // measures it: one wait, one time.
        const long long waited = endNs - open->second;
        waitStartNs_.erase(open);
        return {line(tsNs, attr, "done after a wait of " + milliseconds(waited))};
    }
    if (open == waitStartNs_.end()) {
        waitStartNs_[attr] = tsNs;
        return {line(tsNs, attr, "not done yet: waiting")};
    }
    return {line(tsNs, attr, "woken but not done: waiting again")};
}

std::vector<std::string> Timeline::stepLines(const Access &step) {
    const long long ts = step.tsNs;
    const std::string &attr = step.attr;
    switch (step.op) {
    case Op::Read:
        if (!shown(attr)) return {};
        // stdio reads on until end of file; those empty reads say nothing.
        if (step.bytes.empty() && step.offset > 0) return {};
        if (isDoneFlag(attr)) return doneFlagRead(ts, ts + step.durNs, attr, step.bytes);
        return {line(ts, attr, "read " + value(step))};
    case Op::Write: {
        if (!shown(attr)) return {};
        std::string what = "write " + value(step);
        if (step.failed()) what += ", refused: " + step.error;
        return {line(ts, attr, what)};
    }
    case Op::Open:
        if (shown(attr) && step.failed()) {
            return {
                line(ts, attr, (step.text == "lookup" ? "lookup failed: " : "open failed: ") + step.error)};
        }
        return {};
    case Op::Poll: {
        // Only an strace log sees a poll run out; the simulator does not.
        auto open = waitStartNs_.find(attr);
        if (step.poll != PollOutcome::TimedOut || open == waitStartNs_.end()) return {};
        const long long end = ts + step.durNs;
        const std::string what = "timed out after a wait of " + milliseconds(end - open->second);
        waitStartNs_.erase(open);
        return {line(end, attr, what)};
    }
    case Op::Transmit:
        return {line(ts, "driver",
                     "sends " + (step.text.empty() ? "?" : step.text) + " " + byteCount(step.bytes.size()))};
    case Op::PadAnswer: return {line(ts, "pad", "answers " + toHex(step.bytes))};
    case Op::PadInvalid: return {line(ts, "pad", step.text)};
    case Op::ChannelReset: {
        std::vector<std::string> lines;
        for (const auto &wait : waitStartNs_) {
            lines.push_back(
                line(ts, wait.first, "timed out after a wait of " + milliseconds(ts - wait.second)));
        }
        waitStartNs_.clear();
        lines.push_back(line(ts, "driver", "channel reset"));
        return lines;
    }
    case Op::Control: {
        std::string what = step.text;
        if (!step.ok) what += " (refused: " + step.error + ")";
        return {line(ts, "control", what)};
    }
    case Op::Divergence:
        return {line(ts, "replay", "diverged at " + step.text + "; the pad model answers from here on")};
    case Op::Wake: return {};
    }
    return {};
}

std::vector<std::string> Timeline::feed(capture::TraceRecord event) {
    const std::optional<Access> step = stepFromSimulatorEvent(std::move(event));
    if (!step) return {};
    return feed(*step);
}

std::vector<std::string> Timeline::feed(const Access &step) {
    if (!started_) {
        started_ = true;
        originNs_ = step.tsNs;
    }
    std::vector<std::string> lines;
    const std::vector<Request> finished = tracker_.feed(step);
    // The library checks wpc_ready before its pacing sleep: a request's
    // readiness read comes first, then the sleep, then the discard read of
    // rxdata that begins the exchange.
    const Request *open = tracker_.current();
    if (open && step.op == Op::Read && step.attr == "rxdata" && open->drainNs == step.tsNs + step.durNs &&
        pacingNs(*open) >= kPacingShownNs) {
        lines.push_back(line(step.tsNs, "pacing",
                             milliseconds(pacingNs(*open)) +
                                 " since the wpc_ready read: the pacing sleep (readiness is "
                                 "checked before it)"));
    }
    // A request cut short by the next one is summed up before the step
    // that began the next.
    for (const Request &request : finished) {
        if (!request.complete) lines.push_back(summaryLine(request));
    }
    for (std::string &text : stepLines(step))
        lines.push_back(std::move(text));

    const bool sentFrame = step.attr == "txdata" && step.op == Op::Write && tracker_.current() &&
                           tracker_.current()->framed() && tracker_.current()->wasSent;
    if (sentFrame && shown(step.attr)) {
        lines.push_back(continuation(describeFrame(decodeFrame(step.bytes))));
    }
    for (const Request &request : finished) {
        if (!request.complete) continue;
        const bool answerJustRead = request.answered && step.attr == "rxdata" && step.op == Op::Read;
        if (answerJustRead && request.framed()) {
            const int sequence = request.wasSent ? decodeFrame(request.sent).sequence : -1;
            lines.push_back(continuation(describeFrame(decodeFrame(request.answer), sequence)));
        }
        lines.push_back(summaryLine(request));
    }
    // Once a replay diverged, every step comes from the pad model: each line
    // says so (summaries and frame decodes already belong to a marked step).
    if (diverged_) {
        for (std::string &text : lines) {
            if (text.compare(0, 28, std::string(28, ' ')) != 0 &&
                text.find("after divergence") == std::string::npos) {
                text += "  [after divergence]";
            }
        }
    }
    if (step.op == Op::Divergence) diverged_ = true;
    return lines;
}

std::vector<std::string> Timeline::finish() {
    const std::optional<Request> open = tracker_.finish();
    if (!open) return {};
    return {summaryLine(*open)};
}

}  // namespace wlctimeline
