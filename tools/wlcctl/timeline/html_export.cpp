#include "html_export.h"

#include <algorithm>
#include <string>

#include "frame_decode.h"
#include "json_text.h"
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

// The moments the timeline marks: wakes, refused writes, channel resets
// and failed opens.
std::vector<Mark> marks(const Capture &capture) {
    std::vector<Mark> out;
    for (const Access &step : capture.steps) {
        if (step.op == Op::Wake || (step.op == Op::Poll && step.poll == PollOutcome::Woken)) {
            out.push_back({step.tsNs + step.durNs, "wake " + step.attr});
        } else if (step.op == Op::Write && step.failed()) {
            out.push_back({step.tsNs, "refused " + step.attr + " " + step.error});
        } else if (step.op == Op::Write && step.attr == "ccreset") {
            out.push_back({step.tsNs, "reset requested"});
        } else if (step.op == Op::ChannelReset) {
            out.push_back({step.tsNs, "channel reset"});
        } else if (step.op == Op::Divergence) {
            out.push_back({step.tsNs, "replay diverged at " + step.text});
        } else if (step.op == Op::Open && step.failed()) {
            out.push_back({step.tsNs, (step.text == "lookup" ? "lookup failed " : "open failed ") +
                                          step.attr + " " + step.error});
        }
    }
    return out;
}

struct TimedLine {
    long long tsNs;
    std::string text;
};

// The text timeline's lines, each with the time of the step that gave it.
std::vector<TimedLine> textLines(const Capture &capture) {
    Timeline timeline(false, capture.driverEvents());
    std::vector<TimedLine> out;
    for (const Access &step : capture.steps) {
        for (std::string &line : timeline.feed(step))
            out.push_back({step.tsNs, std::move(line)});
    }
    for (std::string &line : timeline.finish()) {
        out.push_back({capture.steps.empty() ? 0 : capture.steps.back().tsNs, std::move(line)});
    }
    return out;
}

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

Json sessionData(const Capture &capture) {
    const long long origin = sessionOriginNs(capture);
    const std::vector<Request> requests = sessionRequests(capture);
    const std::vector<Mark> allMarks = marks(capture);
    const std::vector<TimedLine> lines = textLines(capture);
    const std::vector<size_t> marksByTime = byTime(allMarks);
    const std::vector<size_t> linesByTime = byTime(lines);

    Json session = Json::object();
    session["name"] = capture.name;
    session["capture"] = capture.kind == CaptureKind::SimulatorTrace ? "wlcsim trace" : "strace log";
    session["lengthMs"] = capture.steps.empty() ? 0.0 : millis(capture.steps.back().tsNs, origin);
    Json list = Json::array();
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
        list.push_back(std::move(entry));
    }
    session["requests"] = list;
    return session;
}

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

nlohmann::ordered_json htmlPageData(const std::vector<Capture> &captures) {
    Json sessions = Json::array();
    for (const Capture &capture : captures)
        sessions.push_back(sessionData(capture));
    return Json{{"sessions", std::move(sessions)}};
}

std::string htmlPage(const std::vector<Capture> &captures) {
    std::string title = "wlcctl-timeline";
    for (size_t i = 0; i < captures.size(); ++i)
        title += (i ? ", " : ": ") + captures[i].name;
    const std::string data = scriptSafe(wlcjson::jsonText(htmlPageData(captures), true));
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
    page += "<script type=\"application/json\" id=\"session-data\">" + data + "</script>\n";
    page += "<script>\n" + std::string(kPageScript) + "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace wlctimeline
