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

struct TimedLine {
    long long tsNs;
    std::string text;
};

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
// A request's entry holds the marks and text lines from its start to the
// next request's start. While the capture's time runs forward, an entry is
// made as soon as the next request has begun (no later step can give it
// more), and what lies before that start is let go: the session holds the
// requests in progress and their marks and lines. Where time goes
// backwards that does not hold; the session then says so, and the capture
// is read again with every request, mark and line held to the end.
class HtmlPageWriter::Session {
public:
    Session(const Capture &capture, long long originNs, bool holdAll)
        : capture_(capture),
          origin_(originNs),
          holdAll_(holdAll),
          tracker_(capture.driverEvents()),
          timeline_(false, capture.driverEvents()) {}

    void step(const Access &step) {
        if (any_ && step.tsNs < lastNs_) backwards_ = true;
        any_ = true;
        lastNs_ = step.tsNs;
        for (Request &request : tracker_.feed(step))
            take(std::move(request));
        if (std::optional<Mark> mark = markOf(step)) add(marks_, std::move(*mark));
        for (std::string &line : timeline_.feed(step))
            add(lines_, TimedLine{step.tsNs, std::move(line)});
        if (!holdAll_) writeReady(step.tsNs);
    }
    // True when the capture must be read again with everything held.
    bool mustHoldAll() const { return !holdAll_ && backwards_; }
    // The session's JSON; `put` takes the pieces.
    void write(const std::function<void(const std::string &)> &put);

private:
    template <typename Item>
    void add(std::deque<Item> &items, Item item) {
        if (item.tsNs < dropBelowNs_) backwards_ = true;
        items.push_back(std::move(item));
    }
    void take(Request &&request) {
        if (!requests_.empty() || lastStartNs_ != kNone) {
            if (request.startNs < lastStartNs_ || request.number != lastNumber_ + 1) backwards_ = true;
        }
        lastStartNs_ = request.startNs;
        lastNumber_ = request.number;
        requests_.push_back(std::move(request));
    }
    void writeReady(long long nowNs);
    std::string entry(const Request &request, long long fromNs, long long untilNs, bool last) const;
    void keep(const std::string &text);

    static constexpr long long kNone = std::numeric_limits<long long>::min();

    const Capture &capture_;
    long long origin_;
    bool holdAll_;
    RequestTracker tracker_;
    Timeline timeline_;
    bool any_ = false;
    long long lastNs_ = 0;
    bool backwards_ = false;
    long long dropBelowNs_ = kNone;  // marks and lines before it are let go
    long long lastStartNs_ = kNone;
    int lastNumber_ = 0;
    size_t written_ = 0;            // entries made
    std::deque<Request> requests_;  // not yet made into entries, in order
    std::deque<Mark> marks_;        // in capture order
    std::deque<TimedLine> lines_;
    std::string entries_;  // entries made, before they go to the file
    int fd_ = -1;          // entries made, while the session's length is not known
    uint64_t spooled_ = 0;

public:
    ~Session() {
        if (fd_ >= 0) close(fd_);
    }
};

// The items of @p items from @p fromNs on (before @p untilNs unless
// @p open), in capture order.
template <typename Item>
std::vector<const Item *> within(const std::deque<Item> &items, long long fromNs, long long untilNs,
                                 bool open) {
    std::vector<const Item *> found;
    for (const Item &item : items)
        if (item.tsNs >= fromNs && (open || item.tsNs < untilNs)) found.push_back(&item);
    return found;
}

std::string HtmlPageWriter::Session::entry(const Request &request, long long fromNs, long long untilNs,
                                           bool last) const {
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
    Json steps = Json::array();
    if (holdAll_ || untilNs > fromNs || last) {
        for (const Mark *mark : within(marks_, fromNs, untilNs, last))
            marksJson.push_back({{"atMs", millis(mark->tsNs, origin)}, {"what", mark->what}});
        for (const TimedLine *line : within(lines_, fromNs, untilNs, last))
            steps.push_back(line->text);
    }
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

void HtmlPageWriter::Session::writeReady(long long nowNs) {
    while (!requests_.empty()) {
        long long nextNs;
        if (requests_.size() >= 2)
            nextNs = requests_[1].startNs;
        else if (tracker_.current() && tracker_.current()->number == requests_.front().number + 1)
            nextNs = tracker_.current()->startNs;
        else
            return;
        if (nextNs > nowNs) return;  // a step not read yet may still fall before it
        keep(entry(requests_.front(), requests_.front().startNs, nextNs, false));
        requests_.pop_front();
        auto early = [nextNs](const auto &item) { return item.tsNs < nextNs; };
        marks_.erase(std::remove_if(marks_.begin(), marks_.end(), early), marks_.end());
        lines_.erase(std::remove_if(lines_.begin(), lines_.end(), early), lines_.end());
        dropBelowNs_ = std::max(dropBelowNs_, nextNs);
    }
}

void HtmlPageWriter::Session::write(const std::function<void(const std::string &)> &put) {
    if (std::optional<Request> open = tracker_.finish()) take(std::move(*open));
    for (std::string &line : timeline_.finish())
        add(lines_, TimedLine{any_ ? lastNs_ : 0, std::move(line)});
    std::vector<Request> rest(std::make_move_iterator(requests_.begin()),
                              std::make_move_iterator(requests_.end()));
    requests_.clear();
    // Held whole, the requests come in the order they began.
    if (holdAll_)
        std::sort(rest.begin(), rest.end(),
                  [](const Request &a, const Request &b) { return a.number < b.number; });
    for (size_t i = 0; i < rest.size(); ++i) {
        const bool last = i + 1 == rest.size();
        keep(entry(rest[i], rest[i].startNs, last ? rest[i].endNs : rest[i + 1].startNs, last));
    }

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
    if (!session_) session_ = std::make_unique<Session>(capture, step.tsNs, holdAll_);
    session_->step(step);
}

bool HtmlPageWriter::mustReadAgain() const { return session_ && session_->mustHoldAll(); }

void HtmlPageWriter::readAgain() {
    session_.reset();
    holdAll_ = true;
}

void HtmlPageWriter::endCapture(const Capture &capture) {
    if (!session_) session_ = std::make_unique<Session>(capture, 0, holdAll_);
    if (sessions_++ > 0) out_ << ',';
    session_->write([this](const std::string &piece) { out_ << scriptSafe(piece); });
    session_.reset();
    holdAll_ = false;
}

void HtmlPageWriter::finish() {
    out_ << "]}</script>\n<script>\n" << kPageScript << "</script>\n</body>\n</html>\n";
}

namespace {

// Feeds the steps of a capture already read through @p feed, and once
// more when @p again says the capture must be held whole, as the program
// reads a file again.
template <typename Feed, typename Again>
void feedCapture(const Capture &capture, Feed feed, Again again) {
    for (const Access &step : capture.steps)
        feed(step);
    if (again()) {
        for (const Access &step : capture.steps)
            feed(step);
    }
}

}  // namespace

nlohmann::ordered_json htmlPageData(const std::vector<Capture> &captures) {
    std::string data = "{\"sessions\":[";
    for (size_t i = 0; i < captures.size(); ++i) {
        const long long origin = captures[i].steps.empty() ? 0 : captures[i].steps.front().tsNs;
        auto session = std::make_unique<HtmlPageWriter::Session>(captures[i], origin, false);
        feedCapture(
            captures[i], [&](const Access &step) { session->step(step); },
            [&] {
                if (!session->mustHoldAll()) return false;
                session = std::make_unique<HtmlPageWriter::Session>(captures[i], origin, true);
                return true;
            });
        if (i) data += ',';
        session->write([&data](const std::string &piece) { data += piece; });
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
        feedCapture(
            capture, [&](const Access &step) { writer.step(capture, step); },
            [&] {
                if (!writer.mustReadAgain()) return false;
                writer.readAgain();
                return true;
            });
        writer.endCapture(capture);
    }
    writer.finish();
    return out.str();
}

}  // namespace wlctimeline
