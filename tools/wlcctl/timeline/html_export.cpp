#include "html_export.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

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

// The positions of @p items in time order (ties kept in capture order), for
// finding the items of one request without walking all of them.
template <typename Item>
std::vector<size_t> byTime(const std::vector<Item> &items) {
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return items[a].tsNs < items[b].tsNs; });
    return order;
}

// The items from @p fromNs on (before @p untilNs unless @p open), in
// capture order.
template <typename Item>
std::vector<size_t> itemsWithin(const std::vector<Item> &items, const std::vector<size_t> &order,
                                long long fromNs, long long untilNs, bool open) {
    auto time = [&](size_t i) { return items[i].tsNs; };
    auto first = std::lower_bound(order.begin(), order.end(), fromNs,
                                  [&](size_t i, long long ns) { return time(i) < ns; });
    auto last = open ? order.end()
                     : std::lower_bound(first, order.end(), untilNs,
                                        [&](size_t i, long long ns) { return time(i) < ns; });
    std::vector<size_t> found(first, std::max(first, last));
    std::sort(found.begin(), found.end());
    return found;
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

// What one capture's page data is made of, gathered as its steps are read:
// its requests and the marks and text lines that go with them, not the
// steps.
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
            requests_.push_back(std::move(request));
        if (std::optional<Mark> mark = markOf(step)) marks_.push_back(std::move(*mark));
        for (std::string &line : timeline_.feed(step))
            lines_.push_back({step.tsNs, std::move(line)});
    }
    // The session's JSON, a request at a time; `put` takes the pieces.
    void write(const std::function<void(const std::string &)> &put);

private:
    const Capture &capture_;
    long long origin_;
    RequestTracker tracker_;
    Timeline timeline_;
    bool any_ = false;
    long long lastNs_ = 0;
    std::vector<Request> requests_;
    std::vector<Mark> marks_;
    std::vector<TimedLine> lines_;
};

void HtmlPageWriter::Session::write(const std::function<void(const std::string &)> &put) {
    if (std::optional<Request> open = tracker_.finish()) requests_.push_back(std::move(*open));
    std::sort(requests_.begin(), requests_.end(),
              [](const Request &a, const Request &b) { return a.number < b.number; });
    for (std::string &line : timeline_.finish())
        lines_.push_back({any_ ? lastNs_ : 0, std::move(line)});
    const long long origin = origin_;
    const std::vector<Request> &requests = requests_;
    const std::vector<Mark> &allMarks = marks_;
    const std::vector<TimedLine> &lines = lines_;
    const std::vector<size_t> marksByTime = byTime(allMarks);
    const std::vector<size_t> linesByTime = byTime(lines);

    Json session = Json::object();
    session["name"] = capture_.name;
    session["capture"] = capture_.kind == CaptureKind::SimulatorTrace ? "wlcsim trace" : "strace log";
    session["lengthMs"] = any_ ? millis(lastNs_, origin) : 0.0;
    session["requests"] = Json::array();
    std::string head = wlcjson::jsonText(session, true);
    head.resize(head.size() - 2);  // the empty list's "]}"
    put(head);
    for (size_t i = 0; i < requests.size(); ++i) {
        const Request &request = requests[i];
        // A request's marks and lines run up to the start of the next one, so
        // that the simulator's reset after a timeout stays with its request.
        const bool last = i + 1 == requests.size();
        const long long until = last ? request.endNs : requests[i + 1].startNs;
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
        if (request.wasSent && request.framed())
            entry["sentFrame"] = describeFrame(decodeFrame(request.sent));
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
        for (size_t m : itemsWithin(allMarks, marksByTime, request.startNs, until, last)) {
            marksJson.push_back({{"atMs", millis(allMarks[m].tsNs, origin)}, {"what", allMarks[m].what}});
        }
        entry["marks"] = marksJson;
        Json steps = Json::array();
        for (size_t l : itemsWithin(lines, linesByTime, request.startNs, until, last)) {
            steps.push_back(lines[l].text);
        }
        entry["steps"] = steps;
        put((i ? "," : "") + wlcjson::jsonText(entry, true));
    }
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
        HtmlPageWriter::Session session(captures[i],
                                        captures[i].steps.empty() ? 0 : captures[i].steps.front().tsNs);
        for (const Access &step : captures[i].steps)
            session.step(step);
        if (i) data += ',';
        session.write([&data](const std::string &piece) { data += piece; });
    }
    return Json::parse(data + "]}");
}

std::string htmlPage(const std::vector<Capture> &captures) {
    std::vector<std::string> names;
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
