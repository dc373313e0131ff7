/*
 * Turns captured steps, and the requests rebuilt from them, into Chrome trace event JSON. The
 * writer starts a session at a capture's first step; the session makes slices and instants of each
 * step at once while its tracker gathers requests. Ending the capture adds the requests, nests the
 * slices and writes the track names, then the events in time order. A capture's events stay in
 * memory until then. Captures must come one after another, each closed by endCapture, with finish
 * as the last call.
 */
#include "chrome_export.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "frame_decode.h"
#include "json_text.h"
#include "session_requests.h"
#include "trace_timeline.h"

namespace wlctimeline {

namespace {

using Json = nlohmann::ordered_json;

// Fixed tracks first, then one per attribute in the order they show up.
constexpr int kRequestTrack = 1;
// Track numbers are also written as sort indexes, so these values set the order in which a viewer
// lists the tracks.
constexpr int kGapTrack = 2;
constexpr int kDriverTrack = 3;
// Must stay above the fixed tracks, since attributes count up from here without a limit.
constexpr int kFirstAttributeTrack = 10;

// Events are held until the session ends (they are written in time
// order); their arguments are held as JSON text, far smaller than the tree.
struct Slice {
    int tid;
    long long startNs;
    long long durNs;
    std::string name;
    std::string args;

    // The arguments are turned into text here and the JSON is not kept, so callers may pass a
    // temporary.
    Slice(int t, long long start, long long dur, std::string n, const Json &a)
        : tid(t), startNs(start), durNs(dur), name(std::move(n)), args(wlcjson::jsonText(a)) {}
};

struct Instant {
    int tid;
    long long tsNs;
    std::string name;
    std::string args;

    Instant(int t, long long ts, std::string n, const Json &a)
        : tid(t), tsNs(ts), name(std::move(n)), args(wlcjson::jsonText(a)) {}
};

// An event's text with its arguments last, as the whole document would
// have it.
std::string withArgs(const Json &event, const std::string &args) {
    std::string text = wlcjson::jsonText(event);
    // Drops the closing brace so that the arguments can follow: {"ph":"i"} with {} becomes
    // {"ph":"i","args":{}}. The event must have a member already, or the comma would come right
    // after the opening brace.
    text.pop_back();
    return text + ",\"args\":" + args + "}";
}

}  // namespace

// One capture, shown as one process of the trace. It refers to the Capture without copying it, so
// the Capture must outlive the session. write comes last, as it finishes the tracker and changes
// the slices.
class ChromeTraceWriter::Session {
public:
    // The capture's kind must be settled by now, because the tracker is given driverEvents() once,
    // here.
    Session(const Capture &capture, int pid, long long originNs)
        : capture_(capture), pid_(pid), originNs_(originNs), tracker_(capture.driverEvents()) {}

    void step(const Access &step) {
        addStep(step);
        // One step may yield several requests or none; they wait here until write sorts them by
        // number.
        for (Request &request : tracker_.feed(step))
            requests_.push_back(std::move(request));
    }
    void write(std::ostream &out, bool *first);

private:
    int track(const std::string &attr);
    void addStep(const Access &step);
    void addRequest(const Request &request);
    // Trace times are in microseconds: 2500000 ns after the origin gives 2500.0. Subtracting as
    // integers first keeps digits that a double would lose on large nanosecond times.
    double micros(long long ns) const { return static_cast<double>(ns - originNs_) / 1000.0; }
    void nest(std::vector<Slice> &slices) const;

    const Capture &capture_;
    int pid_;
    long long originNs_;
    RequestTracker tracker_;
    std::vector<Request> requests_;
    // Finds the number for a name, while trackOrder_ lists the names by number. The name at
    // position i has track kFirstAttributeTrack + i, and write relies on that.
    std::map<std::string, int> tracks_;
    std::vector<std::string> trackOrder_;
    std::vector<Slice> slices_;
    std::vector<Instant> instants_;
};

namespace {}  // namespace

int ChromeTraceWriter::Session::track(const std::string &attr) {
    auto it = tracks_.find(attr);
    if (it != tracks_.end()) return it->second;
    // The size is taken before the name is added, so the first attribute gets 10 and the second
    // 11.
    const int tid = kFirstAttributeTrack + static_cast<int>(trackOrder_.size());
    tracks_[attr] = tid;
    trackOrder_.push_back(attr);
    return tid;
}

namespace {

Json bytesArgs(const Access &step) {
    Json args = Json::object();
    args["hex"] = toHex(step.bytes);
    // Text is added only when printable() accepts every byte, which also keeps invalid UTF-8 out
    // of the JSON. txdata and rxdata stay hex even if their bytes happen to look like text.
    if (printable(step.bytes) && step.attr != "txdata" && step.attr != "rxdata") args["text"] = step.bytes;
    if (step.pid != 0) args["pid"] = step.pid;
    return args;
}

// A value of "1" and a newline is labelled "1" in quotes; the line end is dropped from the label
// but kept in the arguments. Other bytes are given by their count, such as "12 bytes".
std::string quotedValue(const Access &step) {
    if (step.attr != "txdata" && step.attr != "rxdata" && printable(step.bytes)) {
        std::string text = step.bytes;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return "\"" + text + "\"";
    }
    return std::to_string(step.bytes.size()) + (step.bytes.size() == 1 ? " byte" : " bytes");
}

}  // namespace

void ChromeTraceWriter::Session::addStep(const Access &step) {
    switch (step.op) {
    case Op::Open:
        // A successful open adds nothing, not even a track for its attribute.
        if (step.failed()) {
            instants_.push_back({track(step.attr), step.tsNs,
                                 (step.text == "lookup" ? "lookup failed: " : "open failed: ") + step.error,
                                 bytesArgs(step)});
        }
        return;
    case Op::Read:
        // An empty read at offset 0 passes this test and is shown, since there the attribute
        // itself gave nothing.
        if (step.bytes.empty() && step.offset > 0) return;  // stdio reading on to end of file
        slices_.push_back(
            {track(step.attr), step.tsNs, step.durNs, "read " + quotedValue(step), bytesArgs(step)});
        return;
    case Op::Write:
        // Tested before the ccreset case, so that a refused write there is not shown as a reset.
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
        // The mark belongs at the end of the poll, when the wait was over, not at its start. Other
        // outcomes leave the slice without a mark.
        if (step.poll == PollOutcome::Woken) {
            instants_.push_back({track(step.attr), step.tsNs + step.durNs, "wake", Json::object()});
        } else if (step.poll == PollOutcome::TimedOut) {
            instants_.push_back({track(step.attr), step.tsNs + step.durNs, "poll timed out", Json::object()});
        }
        return;
    case Op::Wake: instants_.push_back({track(step.attr), step.tsNs, "wake", Json::object()}); return;
    // From here on the steps are the driver's own events. They share the fixed driver track, which
    // write names only for a simulator capture.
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

void ChromeTraceWriter::Session::addRequest(const Request &request) {
    Json args = Json::object();
    args["request"] = request.number;
    args["result"] = resultText(request);
    args["status"] = request.status;
    args["summary"] = Timeline::summary(request);
    // Written only when true, so its absence means the request came before any divergence.
    if (request.afterDivergence) args["after_divergence"] = true;
    if (request.wasSent) {
        args["sent"] = toHex(request.sent);
        if (request.framed()) args["sent_frame"] = describeFrame(decodeFrame(request.sent));
    }
    if (request.answered) {
        args["answer"] = toHex(request.answer);
        if (request.framed()) {
            // The sent frame's sequence is passed along to describe the answer against it; -1
            // stands for a request with nothing sent.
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
        // The wait lies on the same track as the polls and reads of its flag. nest puts the longer
        // slice first, so those made during the wait appear inside it.
        slices_.push_back(
            {track(wait.flag), wait.startNs, wait.endNs - wait.startNs, wait.flag + " wait", waitArgs});
    }
    const long long gap = request.gapNs();
    // A gap of zero is still drawn; a negative value means there is none to draw.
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
void ChromeTraceWriter::Session::nest(std::vector<Slice> &slices) const {
    // At equal starts the longer slice comes first, so an enclosing slice is met before those
    // inside it. The stack below depends on this order.
    std::stable_sort(slices.begin(), slices.end(), [](const Slice &a, const Slice &b) {
        if (a.tid != b.tid) return a.tid < b.tid;
        if (a.startNs != b.startNs) return a.startNs < b.startNs;
        return a.durNs > b.durNs;
    });
    // Ends of the slices still open, innermost last. Since a slice is cut to fit the one around
    // it, no end is later than the one beneath, and comparing with the last is enough.
    std::vector<long long> openEnds;
    int tid = -1;
    for (Slice &slice : slices) {
        // A negative length would put an end before its start and upset the stack.
        if (slice.durNs < 0) slice.durNs = 0;
        if (slice.tid != tid) {
            openEnds.clear();
            tid = slice.tid;
        }
        // With <=, a slice that starts exactly where another ends comes after it instead of inside
        // it.
        while (!openEnds.empty() && openEnds.back() <= slice.startNs)
            openEnds.pop_back();
        // With slices from 0 to 100 and from 60 to 150, the second starts inside the first and
        // ends after it, so its length goes from 90 to 40.
        if (!openEnds.empty() && slice.startNs + slice.durNs > openEnds.back()) {
            slice.durNs = openEnds.back() - slice.startNs;
        }
        openEnds.push_back(slice.startNs + slice.durNs);
    }
}

void ChromeTraceWriter::Session::write(std::ostream &out, bool *first) {
    // Requests after every step, in the order they began, as their tracks
    // are numbered after the steps'.
    if (std::optional<Request> open = tracker_.finish()) requests_.push_back(std::move(*open));
    std::sort(requests_.begin(), requests_.end(),
              [](const Request &a, const Request &b) { return a.number < b.number; });
    for (const Request &request : requests_)
        addRequest(request);
    // The slices now hold what is needed of the requests, so their memory is given up before the
    // events are written; clear() alone would keep the capacity.
    requests_.clear();
    requests_.shrink_to_fit();
    // Must follow addRequest, whose slices need nesting too, and come before indexes into slices_
    // are taken below, as it reorders them.
    nest(slices_);

    // The flag belongs to the writer and outlives the session, so a comma also separates the
    // events of two captures.
    auto put = [&](const std::string &text) {
        if (!*first) out << ',';
        *first = false;
        out << text;
    };
    // Phase "M" marks metadata, which names and orders processes and tracks and needs no
    // timestamp.
    auto meta = [&](const char *name, int tid, Json args) {
        Json event = {{"ph", "M"}, {"name", name}, {"pid", pid_}, {"tid", tid}, {"args", std::move(args)}};
        put(wlcjson::jsonText(event));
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

    // Slices, then marks, each in the order above, stably sorted by time.
    struct Timed {
        double ts;
        size_t index;  // into slices_, then into instants_
    };
    std::vector<Timed> timed;
    timed.reserve(slices_.size() + instants_.size());
    for (size_t i = 0; i < slices_.size(); ++i)
        timed.push_back({micros(slices_[i].startNs), i});
    // Indexes continue after the slices: with 5 slices, instant 2 gets index 7, and the loop below
    // takes the 5 off again.
    for (size_t i = 0; i < instants_.size(); ++i)
        timed.push_back({micros(instants_[i].tsNs), slices_.size() + i});
    // An unstable sort could write an inner slice ahead of the outer one that starts at the same
    // time.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed &a, const Timed &b) { return a.ts < b.ts; });
    for (const Timed &t : timed) {
        if (t.index < slices_.size()) {
            const Slice &slice = slices_[t.index];
            // Phase "X" holds start and duration in one event, both in microseconds: 1500 ns is
            // written as 1.5.
            put(withArgs({{"ph", "X"},
                          {"name", slice.name},
                          {"cat", "wlc"},
                          {"pid", pid_},
                          {"tid", slice.tid},
                          {"ts", t.ts},
                          {"dur", static_cast<double>(slice.durNs) / 1000.0}},
                         slice.args));
        } else {
            const Instant &instant = instants_[t.index - slices_.size()];
            // Scope "t" ties the mark to its own track instead of drawing it across the whole
            // process.
            put(withArgs({{"ph", "i"},
                          {"s", "t"},
                          {"name", instant.name},
                          {"cat", "wlc"},
                          {"pid", pid_},
                          {"tid", instant.tid},
                          {"ts", t.ts}},
                         instant.args));
        }
    }
}

// Output begins on construction, and the text is complete JSON only once finish has run. The
// stream must outlive the writer.
ChromeTraceWriter::ChromeTraceWriter(std::ostream &out) : out_(out) { out_ << "{\"traceEvents\":["; }

// Defined after Session because destroying session_ needs the complete type. It does not close the
// document.
ChromeTraceWriter::~ChromeTraceWriter() = default;

void ChromeTraceWriter::step(const Capture &capture, const Access &step) {
    // Each capture's first step is its time zero, so captures line up at the left edge. Later
    // steps must bring the same capture until endCapture, as the session keeps the first one.
    if (!session_) session_ = std::make_unique<Session>(capture, ++sessions_, step.tsNs);
    session_->step(step);
}

void ChromeTraceWriter::endCapture(const Capture &capture) {
    // A capture without steps still gets its process and track names written; with no step to take
    // the origin from, it is 0.
    if (!session_) session_ = std::make_unique<Session>(capture, ++sessions_, 0);
    session_->write(out_, &first_);
    // Frees the held events and lets the next step begin a new session.
    session_.reset();
}

// displayTimeUnit only affects how a viewer shows times; the values stay in microseconds.
void ChromeTraceWriter::finish() { out_ << "],\"displayTimeUnit\":\"ms\"}"; }

std::string chromeTraceJson(const std::vector<Capture> &captures) {
    std::ostringstream out;
    ChromeTraceWriter writer(out);
    for (const Capture &capture : captures) {
        for (const Access &step : capture.steps)
            writer.step(capture, step);
        writer.endCapture(capture);
    }
    writer.finish();
    return out.str();
}

nlohmann::ordered_json chromeTrace(const std::vector<Capture> &captures) {
    // Parsing the written text keeps this tree the same as the streamed output, at the cost of
    // holding both for a while.
    return nlohmann::ordered_json::parse(chromeTraceJson(captures));
}

}  // namespace wlctimeline
