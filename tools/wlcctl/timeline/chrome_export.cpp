#include "chrome_export.h"

#include <algorithm>
#include <map>

#include "frame_decode.h"
#include "json_text.h"
#include "session_requests.h"
#include "trace_timeline.h"

namespace wlctimeline {

namespace {

using Json = nlohmann::ordered_json;

// Fixed tracks first, then one per attribute in the order they show up.
constexpr int kRequestTrack = 1;
constexpr int kGapTrack = 2;
constexpr int kDriverTrack = 3;
constexpr int kFirstAttributeTrack = 10;

struct Slice {
    int tid;
    long long startNs;
    long long durNs;
    std::string name;
    Json args;
};

struct Instant {
    int tid;
    long long tsNs;
    std::string name;
    Json args;
};

class SessionExport {
public:
    SessionExport(const Capture &capture, int pid)
        : capture_(capture), pid_(pid), originNs_(sessionOriginNs(capture)) {}

    void write(Json &events);

private:
    int track(const std::string &attr);
    void addStep(const Access &step);
    void addRequest(const Request &request);
    double micros(long long ns) const { return static_cast<double>(ns - originNs_) / 1000.0; }
    void nest(std::vector<Slice> &slices) const;

    const Capture &capture_;
    int pid_;
    long long originNs_;
    std::map<std::string, int> tracks_;
    std::vector<std::string> trackOrder_;
    std::vector<Slice> slices_;
    std::vector<Instant> instants_;
};

int SessionExport::track(const std::string &attr) {
    auto it = tracks_.find(attr);
    if (it != tracks_.end()) return it->second;
    const int tid = kFirstAttributeTrack + static_cast<int>(trackOrder_.size());
    tracks_[attr] = tid;
    trackOrder_.push_back(attr);
    return tid;
}

Json bytesArgs(const Access &step) {
    Json args = Json::object();
    args["hex"] = toHex(step.bytes);
    if (printable(step.bytes) && step.attr != "txdata" && step.attr != "rxdata") args["text"] = step.bytes;
    if (step.pid != 0) args["pid"] = step.pid;
    return args;
}

std::string quotedValue(const Access &step) {
    if (step.attr != "txdata" && step.attr != "rxdata" && printable(step.bytes)) {
        std::string text = step.bytes;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return "\"" + text + "\"";
    }
    return std::to_string(step.bytes.size()) + (step.bytes.size() == 1 ? " byte" : " bytes");
}

void SessionExport::addStep(const Access &step) {
    switch (step.op) {
    case Op::Open:
        if (step.failed()) {
            instants_.push_back({track(step.attr), step.tsNs,
                                 (step.text == "lookup" ? "lookup failed: " : "open failed: ") + step.error,
                                 bytesArgs(step)});
        }
        return;
    case Op::Read:
        if (step.bytes.empty() && step.offset > 0) return;  // stdio reading on to end of file
        slices_.push_back(
            {track(step.attr), step.tsNs, step.durNs, "read " + quotedValue(step), bytesArgs(step)});
        return;
    case Op::Write:
        if (step.failed()) {
            Json args = bytesArgs(step);
            args["error"] = step.error;
            instants_.push_back({track(step.attr), step.tsNs, "write refused: " + step.error, args});
        } else if (step.attr == "ccreset") {
            instants_.push_back({track(step.attr), step.tsNs, "channel reset", bytesArgs(step)});
        } else {
            slices_.push_back(
                {track(step.attr), step.tsNs, step.durNs, "write " + quotedValue(step), bytesArgs(step)});
        }
        return;
    case Op::Poll:
        // The simulator sees the kernel's poll requests, not the caller's
        // wait: only an strace log has a poll worth a slice.
        if (capture_.driverEvents()) return;
        slices_.push_back({track(step.attr), step.tsNs, step.durNs, "poll", Json::object()});
        if (step.poll == PollOutcome::Woken) {
            instants_.push_back({track(step.attr), step.tsNs + step.durNs, "wake", Json::object()});
        } else if (step.poll == PollOutcome::TimedOut) {
            instants_.push_back({track(step.attr), step.tsNs + step.durNs, "poll timed out", Json::object()});
        }
        return;
    case Op::Wake: instants_.push_back({track(step.attr), step.tsNs, "wake", Json::object()}); return;
    case Op::Transmit:
        instants_.push_back({kDriverTrack, step.tsNs, "sends " + step.text, {{"hex", toHex(step.bytes)}}});
        return;
    case Op::PadAnswer:
        instants_.push_back({kDriverTrack, step.tsNs, "pad answers", {{"hex", toHex(step.bytes)}}});
        return;
    case Op::PadInvalid:
        instants_.push_back({kDriverTrack, step.tsNs, "pad: " + step.text, Json::object()});
        return;
    case Op::ChannelReset:
        instants_.push_back({kDriverTrack, step.tsNs, "channel reset", Json::object()});
        return;
    case Op::Control: {
        Json args = {{"command", step.text}, {"ok", step.ok}};
        if (!step.ok) args["error"] = step.error;
        instants_.push_back({kDriverTrack, step.tsNs, "control: " + step.text, args});
        return;
    }
    case Op::Divergence:
        instants_.push_back({kDriverTrack, step.tsNs, "replay diverged", {{"divergence", step.text}}});
        return;
    }
}

void SessionExport::addRequest(const Request &request) {
    Json args = Json::object();
    args["request"] = request.number;
    args["result"] = resultText(request);
    args["status"] = request.status;
    args["summary"] = Timeline::summary(request);
    if (request.afterDivergence) args["after_divergence"] = true;
    if (request.wasSent) {
        args["sent"] = toHex(request.sent);
        if (request.framed()) args["sent_frame"] = describeFrame(decodeFrame(request.sent));
    }
    if (request.answered) {
        args["answer"] = toHex(request.answer);
        if (request.framed()) {
            const int sequence = request.wasSent ? decodeFrame(request.sent).sequence : -1;
            args["answer_frame"] = describeFrame(decodeFrame(request.answer), sequence);
        }
    }
    std::string name = requestTitle(request);
    if (request.failed()) name += " FAILED";
    slices_.push_back({kRequestTrack, request.startNs, request.endNs - request.startNs, name, args});

    for (const Wait &wait : request.waits) {
        Json waitArgs = {{"request", request.number},
                         {"outcome", wait.outcome == WaitOutcome::Done       ? "done"
                                     : wait.outcome == WaitOutcome::TimedOut ? "timed out"
                                                                             : "unfinished"},
                         {"wakes", wait.wakes}};
        slices_.push_back(
            {track(wait.flag), wait.startNs, wait.endNs - wait.startNs, wait.flag + " wait", waitArgs});
    }
    const long long gap = request.gapNs();
    if (gap >= 0) {
        slices_.push_back({kGapTrack,
                           request.previousEndNs,
                           gap,
                           "gap before request " + std::to_string(request.number),
                           {{"ms", static_cast<double>(gap) / 1e6}}});
    }
}

// Slices on one track must nest. Steps of one thread do by themselves; a
// capture of several threads may overlap, and such a slice is cut at the
// end of the one it starts in.
void SessionExport::nest(std::vector<Slice> &slices) const {
    std::stable_sort(slices.begin(), slices.end(), [](const Slice &a, const Slice &b) {
        if (a.tid != b.tid) return a.tid < b.tid;
        if (a.startNs != b.startNs) return a.startNs < b.startNs;
        return a.durNs > b.durNs;
    });
    std::vector<long long> openEnds;
    int tid = -1;
    for (Slice &slice : slices) {
        if (slice.durNs < 0) slice.durNs = 0;
        if (slice.tid != tid) {
            openEnds.clear();
            tid = slice.tid;
        }
        while (!openEnds.empty() && openEnds.back() <= slice.startNs)
            openEnds.pop_back();
        if (!openEnds.empty() && slice.startNs + slice.durNs > openEnds.back()) {
            slice.durNs = openEnds.back() - slice.startNs;
        }
        openEnds.push_back(slice.startNs + slice.durNs);
    }
}

void SessionExport::write(Json &events) {
    for (const Access &step : capture_.steps)
        addStep(step);
    for (const Request &request : sessionRequests(capture_))
        addRequest(request);
    nest(slices_);

    auto meta = [&](const char *name, int tid, Json args) {
        Json event = {{"ph", "M"}, {"name", name}, {"pid", pid_}, {"tid", tid}, {"args", std::move(args)}};
        events.push_back(std::move(event));
    };
    meta("process_name", 0, {{"name", capture_.name}});
    meta("process_sort_index", 0, {{"sort_index", pid_}});
    std::vector<std::pair<int, std::string>> names = {{kRequestTrack, "requests"},
                                                      {kGapTrack, "pacing gaps"}};
    if (capture_.driverEvents()) names.push_back({kDriverTrack, "driver (simulator)"});
    for (size_t i = 0; i < trackOrder_.size(); ++i) {
        names.push_back({kFirstAttributeTrack + static_cast<int>(i), trackOrder_[i]});
    }
    for (const auto &name : names) {
        meta("thread_name", name.first, {{"name", name.second}});
        meta("thread_sort_index", name.first, {{"sort_index", name.first}});
    }

    std::vector<Json> timed;
    for (const Slice &slice : slices_) {
        timed.push_back({{"ph", "X"},
                         {"name", slice.name},
                         {"cat", "wlc"},
                         {"pid", pid_},
                         {"tid", slice.tid},
                         {"ts", micros(slice.startNs)},
                         {"dur", static_cast<double>(slice.durNs) / 1000.0},
                         {"args", slice.args}});
    }
    for (const Instant &instant : instants_) {
        timed.push_back({{"ph", "i"},
                         {"s", "t"},
                         {"name", instant.name},
                         {"cat", "wlc"},
                         {"pid", pid_},
                         {"tid", instant.tid},
                         {"ts", micros(instant.tsNs)},
                         {"args", instant.args}});
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Json &a, const Json &b) {
        return a["ts"].get<double>() < b["ts"].get<double>();
    });
    for (Json &event : timed)
        events.push_back(std::move(event));
}

}  // namespace

nlohmann::ordered_json chromeTrace(const std::vector<Capture> &captures) {
    Json events = Json::array();
    for (size_t i = 0; i < captures.size(); ++i) {
        SessionExport(captures[i], static_cast<int>(i) + 1).write(events);
    }
    return Json{{"traceEvents", std::move(events)}, {"displayTimeUnit", "ms"}};
}

std::string chromeTraceJson(const std::vector<Capture> &captures) {
    return wlcjson::jsonText(chromeTrace(captures));
}

}  // namespace wlctimeline
