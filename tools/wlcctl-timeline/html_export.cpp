// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "html_export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "event_spool.h"
#include "frame_decode.h"
#include "json_text.h"
#include "request_tracker.h"
#include "session_requests.h"
#include "timeline_page_assets.h"
#include "trace_timeline.h"

namespace wlctimeline {

namespace {

using Json = nlohmann::ordered_json;

// Runs first, on its own, so that it also reports a script that does not
// even parse: every error, blocked fetch and console error becomes an item
// of the page's error list, and the page's status "error".
const char kErrorRecorder[] = R"js((function () {
  var list = document.getElementById('errors');
  function record(text) {
    var item = document.createElement('li');
    item.textContent = text;
    list.appendChild(item);
    document.body.dataset.status = 'error';
  }
  window.addEventListener('error', function (e) {
    record('error: ' + e.message + (e.filename ? ' (' + e.filename + ':' + e.lineno + ')' : ''));
  });
  window.addEventListener('unhandledrejection', function (e) { record('unhandled rejection: ' + e.reason); });
  document.addEventListener('securitypolicyviolation', function (e) {
    record('blocked: ' + e.blockedURI + ' (' + e.violatedDirective + ')');
  });
  var consoleError = console.error;
  console.error = function () {
    record('console.error: ' + Array.prototype.join.call(arguments, ' '));
    consoleError.apply(console, arguments);
  };
})();
)js";

double millis(long long ns, long long originNs) { return static_cast<double>(ns - originNs) / 1e6; }

struct Mark {
    long long tsNs;
    std::string what;
};

// The moment the timeline marks for a step, if any: wakes, refused
// writes, channel resets and failed opens.
std::optional<Mark> markOf(const Access &step) {
    if (step.op == Op::Wake || (step.op == Op::Poll && step.poll == PollOutcome::Woken))
        return Mark{step.tsNs + step.durNs, "wake " + step.attr};
    if (step.op == Op::Write && step.failed())
        return Mark{step.tsNs, "refused " + step.attr + " " + step.error};
    if (step.op == Op::Write && step.attr == "ccreset") return Mark{step.tsNs, "reset requested"};
    if (step.op == Op::ChannelReset) return Mark{step.tsNs, "channel reset"};
    if (step.op == Op::Divergence) return Mark{step.tsNs, "replay diverged at " + step.text};
    if (step.op == Op::Open && step.failed())
        return Mark{step.tsNs, (step.text == "lookup" ? "lookup failed " : "open failed ") + step.attr + " " +
                                   step.error};
    return std::nullopt;
}

const char *outcomeName(WaitOutcome outcome) {
    switch (outcome) {
    case WaitOutcome::Done: return "done";
    case WaitOutcome::TimedOut: return "timed out";
    case WaitOutcome::Unfinished: break;
    }
    return "unfinished";
}

}  // namespace

// What one capture's page data is made of, gathered as its steps are read.
// A mark or text line belongs to the request in progress when its step is
// read; between requests, to the request before (to the next one before the
// first request, and for a replay's divergence, which the simulator reports
// before the access that begins the next request). Steps are taken in the
// order the capture has them, not by their times: where time goes
// backwards (two sessions one after the other) each mark still goes to its
// own request, once. A request's entry is made as soon as the next request
// has begun, so the session holds at most two requests and their items.
class HtmlPageWriter::Session {
public:
    Session(const Capture &capture, long long originNs)
        : capture_(capture),
          origin_(originNs),
          tracker_(capture.driverEvents()),
          timeline_(false, capture.driverEvents()) {}

    void step(const Access &step) {
        any_ = true;
        lastNs_ = step.tsNs;
        for (Request &request : tracker_.feed(step))
            take(std::move(request));
        Items &items = owner(step);
        if (std::optional<Mark> mark = markOf(step)) items.marks.push_back(std::move(*mark));
        for (std::string &line : timeline_.feed(step))
            items.lines.push_back(std::move(line));
        // Once the next request is in progress, the one before gets no more.
        if (ended_ && tracker_.current()) writeEnded();
    }
    // The session's JSON; `put` takes the pieces.
    void write(const std::function<void(const std::string &)> &put);

private:
    struct Items {
        std::vector<Mark> marks;
        std::vector<std::string> lines;
    };

    Items &owner(const Access &step) {
        if (tracker_.current() || !ended_ || step.op == Op::Divergence) return next_;
        return endedItems_;
    }
    // A request the tracker finished: it takes what was gathered while it
    // was in progress.
    void take(Request &&request) {
        if (ended_) writeEnded();
        ended_ = std::move(request);
        endedItems_ = std::move(next_);
        next_ = Items();
    }
    void writeEnded() {
        keep(entry(*ended_, endedItems_));
        ended_.reset();
        endedItems_ = Items();
    }
    std::string entry(const Request &request, const Items &items) const;
    void keep(const std::string &text);

    const Capture &capture_;
    long long origin_;
    RequestTracker tracker_;
    Timeline timeline_;
    bool any_ = false;
    long long lastNs_ = 0;
    std::optional<Request> ended_;  // finished, its entry not made yet
    Items endedItems_;
    Items next_;           // the request in progress's, or the next one's
    size_t written_ = 0;   // entries made
    std::string entries_;  // entries made, before they go to the file
    int fd_ = -1;          // entries made, while the session's length is not known
    uint64_t spooled_ = 0;

public:
    ~Session() {
        if (fd_ >= 0) close(fd_);
    }
};

std::string HtmlPageWriter::Session::entry(const Request &request, const Items &items) const {
    const long long origin = origin_;
    Json entry = Json::object();
    entry["number"] = request.number;
    entry["title"] = requestTitle(request);
    entry["failed"] = request.failed();
    entry["result"] = resultText(request);
    entry["summary"] = Timeline::summary(request);
    // "at" is the start (its wpc_ready read, before the pacing sleep);
    // the exchange starts after the sleep, and the gap before runs
    // from the previous request's end to there: at + pacing - the
    // previous end = gap. Texts come formatted as the text view has them.
    entry["startMs"] = millis(request.startNs, origin);
    entry["endMs"] = millis(request.endNs, origin);
    const long long pacing = pacingNs(request);
    entry["pacingMs"] = static_cast<double>(pacing) / 1e6;
    entry["pacingText"] = pacing > 0 ? milliseconds(pacing) : "";
    entry["exchangeStartMs"] = millis(request.startNs + pacing, origin);
    const long long gap = request.gapNs();
    entry["gapMs"] = gap < 0 ? Json() : Json(static_cast<double>(gap) / 1e6);
    entry["gapText"] = gap < 0 ? "first" : milliseconds(gap);
    entry["gapNote"] = request.shortGapAfterFailure() ? Json(kShortGapAfterFailure) : Json();
    entry["afterDivergence"] = request.afterDivergence;
    entry["divergence"] = request.divergence.empty() ? Json() : Json(request.divergence);
    if (request.wasSent && request.framed()) entry["sentFrame"] = describeFrame(decodeFrame(request.sent));
    if (request.answered && request.framed()) {
        const int sequence = request.wasSent ? decodeFrame(request.sent).sequence : -1;
        entry["answerFrame"] = describeFrame(decodeFrame(request.answer), sequence);
    }
    Json waits = Json::array();
    for (const Wait &wait : request.waits) {
        waits.push_back({{"flag", wait.flag},
                         {"startMs", millis(wait.startNs, origin)},
                         {"endMs", millis(wait.endNs, origin)},
                         {"text", waitText(wait)},
                         {"outcome", outcomeName(wait.outcome)},
                         {"wakes", wait.wakes}});
    }
    entry["waits"] = waits;
    Json marksJson = Json::array();
    for (const Mark &mark : items.marks)
        marksJson.push_back({{"atMs", millis(mark.tsNs, origin)}, {"what", mark.what}});
    Json steps = Json::array();
    for (const std::string &line : items.lines)
        steps.push_back(line);
    entry["marks"] = marksJson;
    entry["steps"] = steps;
    return wlcjson::jsonText(entry, true);
}

void HtmlPageWriter::Session::keep(const std::string &text) {
    if (written_++ > 0) entries_ += ',';
    entries_ += text;
    if (entries_.size() < (1 << 20)) return;
    if (fd_ < 0) {
        fd_ = unlinkedTempFile();
        if (fd_ < 0)
            throw std::runtime_error(std::string("cannot create a temporary file: ") + std::strerror(errno));
    }
    size_t done = 0;
    while (done < entries_.size()) {
        const ssize_t n =
            pwrite(fd_, entries_.data() + done, entries_.size() - done, static_cast<off_t>(spooled_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw std::runtime_error(std::string("cannot write a temporary file: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
        spooled_ += static_cast<uint64_t>(n);
    }
    entries_.clear();
}

void HtmlPageWriter::Session::write(const std::function<void(const std::string &)> &put) {
    if (std::optional<Request> open = tracker_.finish()) take(std::move(*open));
    // The text view's closing lines go with the last request.
    Items &last = ended_ ? endedItems_ : next_;
    for (std::string &line : timeline_.finish())
        last.lines.push_back(std::move(line));
    if (ended_) writeEnded();

    Json session = Json::object();
    session["name"] = capture_.name;
    session["capture"] = capture_.kind == CaptureKind::SimulatorTrace ? "wlcsim trace" : "strace log";
    session["lengthMs"] = any_ ? millis(lastNs_, origin_) : 0.0;
    session["requests"] = Json::array();
    std::string head = wlcjson::jsonText(session, true);
    head.resize(head.size() - 2);  // the empty list's "]}"
    put(head);
    std::string block;
    for (uint64_t at = 0; at < spooled_;) {
        block.resize(static_cast<size_t>(std::min<uint64_t>(spooled_ - at, 1 << 20)));
        const ssize_t n = pread(fd_, block.data(), block.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw std::runtime_error(std::string("cannot read a temporary file: ") +
                                     std::strerror(n < 0 ? errno : EIO));
        block.resize(static_cast<size_t>(n));
        put(block);
        at += static_cast<uint64_t>(n);
    }
    put(entries_);
    put("]}");
}

namespace {

// JSON inside a <script> element: no "<" may appear, or "</script>" in a
// value would end the element.
std::string scriptSafe(const std::string &json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else
            out.push_back(c);
    }
    return out;
}

std::string htmlEscape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

HtmlPageWriter::HtmlPageWriter(std::ostream &out, const std::vector<std::string> &names) : out_(out) {
    std::string title = "wlcctl-timeline";
    for (size_t i = 0; i < names.size(); ++i)
        title += (i ? ", " : ": ") + names[i];
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Everything is inline; the policy makes any fetch fail (and report).
    page +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
    page += "<title>" + htmlEscape(title) + "</title>\n<style>\n" + kPageStyle + "</style>\n</head>\n";
    page += "<body data-status=\"loading\">\n<header>\n<h1>" + htmlEscape(title) +
            "</h1>\n"
            "<p id=\"status\">This page draws its timeline with JavaScript.</p>\n"
            "<ul id=\"errors\"></ul>\n</header>\n<main id=\"sessions\"></main>\n";
    page += "<script>\n" + std::string(kErrorRecorder) + "</script>\n";
    page += "<script type=\"application/json\" id=\"session-data\">{\"sessions\":[";
    out_ << page;
}

HtmlPageWriter::~HtmlPageWriter() = default;

void HtmlPageWriter::step(const Capture &capture, const Access &step) {
    if (!session_) session_ = std::make_unique<Session>(capture, step.tsNs);
    session_->step(step);
}

void HtmlPageWriter::endCapture(const Capture &capture) {
    if (!session_) session_ = std::make_unique<Session>(capture, 0);
    if (sessions_++ > 0) out_ << ',';
    session_->write([this](const std::string &piece) { out_ << scriptSafe(piece); });
    session_.reset();
}

void HtmlPageWriter::finish() {
    out_ << "]}</script>\n<script>\n" << kPageScript << "</script>\n</body>\n</html>\n";
}

nlohmann::ordered_json htmlPageData(const std::vector<Capture> &captures) {
    std::string data = "{\"sessions\":[";
    for (size_t i = 0; i < captures.size(); ++i) {
        const long long origin = captures[i].steps.empty() ? 0 : captures[i].steps.front().tsNs;
        HtmlPageWriter::Session session(captures[i], origin);
        for (const Access &step : captures[i].steps)
            session.step(step);
        if (i) data += ',';
        session.write([&data](const std::string &piece) { data += piece; });
    }
    return Json::parse(data + "]}");
}

std::string htmlPage(const std::vector<Capture> &captures) {
    std::vector<std::string> names;
    names.reserve(captures.size());
    for (const Capture &capture : captures)
        names.push_back(capture.name);
    std::ostringstream out;
    HtmlPageWriter writer(out, names);
    for (const Capture &capture : captures) {
        for (const Access &step : capture.steps)
            writer.step(capture, step);
        writer.endCapture(capture);
    }
    writer.finish();
    return out.str();
}

}  // namespace wlctimeline
