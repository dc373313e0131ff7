// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "chrome_export.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "event_spool.h"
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
// The third attribute seen gets track 12. The number also goes out as the track's sort index, so
// the fixed tracks must stay below this one.
constexpr int kFirstAttributeTrack = 10;

// A slice or an instant event as made; its arguments as JSON text.
struct Slice {
    int tid;
    long long startNs;
    long long durNs;
    std::string name;
    std::string args;

    // The arguments become text here, so that the event can go to the spool as plain strings and
    // be pasted into the output later by withArgs.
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
    // The event must be an object with at least one member: its closing brace is dropped and the
    // arguments follow a comma. {"ph":"i"} with {} becomes {"ph":"i","args":{}}.
    std::string text = wlcjson::jsonText(event);
    text.pop_back();
    return text + ",\"args\":" + args + "}";
}

}  // namespace

// Collects the events of one capture. Each step is drawn first and then fed to the tracker, whose
// requests are drawn in turn; everything lands in the spool. write() closes the last request,
// numbers the tracks still missing and drains the spool in time order, so it comes once, after the
// last step.
class ChromeTraceWriter::Session {
public:
    // Keeps a reference to the capture, which must outlive the session. Its kind is read here for
    // the tracker, so it has to be set before the first step.
    Session(const Capture &capture, int pid, long long originNs)
        : capture_(capture), pid_(pid), originNs_(originNs), tracker_(capture.driverEvents()) {}

    void step(const Access &step) {
        // The step goes first so that its attribute has a track by the time addRequest looks up
        // the flags waited on.
        addStep(step);
        for (const Request &request : tracker_.feed(step))
            addRequest(request);
    }
    void write(std::ostream &out, bool *first);

private:
    int track(const std::string &attr);
    void addStep(const Access &step);
    void addRequest(const Request &request);
    // Subtracts as integers before converting, because a double cannot hold every nanosecond of a
    // large timestamp. With the origin at 5000000, 5001500 gives 1.5.
    double micros(long long ns) const { return static_cast<double>(ns - originNs_) / 1000.0; }
    // Slices of the steps come before those of the requests made at the
    // same moment (phase 0 and 1), each in the order they are made.
    void add(Slice &&slice, int phase = 0);
    void add(Instant &&instant);

    const Capture &capture_;
    int pid_;
    long long originNs_;
    RequestTracker tracker_;
    std::map<std::string, int> tracks_;
    // The attribute at index i has track kFirstAttributeTrack + i; write() relies on this to name
    // the tracks.
    std::vector<std::string> trackOrder_;
    EventSpool spool_;
    // Indexed by phase for slices, with 2 for instants. The counts become sequence numbers, which
    // settle ties in writtenBefore.
    uint64_t made_[3] = {0, 0, 0};  // slices of steps, of requests; instants
    // A wait on a flag that no step has shown yet: its track is numbered
    // after every step's, when the session ends.
    struct PendingWait {
        std::string flag;
        Slice slice;
        // Taken when the wait is met, so that it keeps its place among the request slices although
        // it is spooled later.
        uint64_t seq;
    };
    std::vector<PendingWait> pendingWaits_;
};

namespace {}  // namespace

// Looking up an unknown attribute gives it the next number and a named track in the output, so
// call this only for something that will be drawn.
int ChromeTraceWriter::Session::track(const std::string &attr) {
    auto it = tracks_.find(attr);
    if (it != tracks_.end()) return it->second;
    const int tid = kFirstAttributeTrack + static_cast<int>(trackOrder_.size());
    tracks_[attr] = tid;
    trackOrder_.push_back(attr);
    return tid;
}

namespace {

Json bytesArgs(const Access &step) {
    Json args = Json::object();
    args["hex"] = toHex(step.bytes);
    // The two data attributes are shown as hex only, even where their bytes happen to be
    // printable.
    if (printable(step.bytes) && step.attr != "txdata" && step.attr != "rxdata") args["text"] = step.bytes;
    if (step.pid != 0) args["pid"] = step.pid;
    return args;
}

std::string quotedValue(const Access &step) {
    if (step.attr != "txdata" && step.attr != "rxdata" && printable(step.bytes)) {
        std::string text = step.bytes;
        // Only the label loses its line ends: "5\n" is shown as "5", while the text argument keeps
        // the value whole.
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
        // A successful open draws nothing and does not give the attribute a track.
        if (step.failed()) {
            add(Instant{track(step.attr), step.tsNs,
                        (step.text == "lookup" ? "lookup failed: " : "open failed: ") + step.error,
                        bytesArgs(step)});
        }
        return;
    case Op::Read:
        // An empty read at offset 0 is still drawn, since there the value itself is empty.
        if (step.bytes.empty() && step.offset > 0) return;  // stdio reading on to end of file
        add(Slice{track(step.attr), step.tsNs, step.durNs, "read " + quotedValue(step), bytesArgs(step)});
        return;
    case Op::Write:
        if (step.failed()) {
            Json args = bytesArgs(step);
            args["error"] = step.error;
            add(Instant{track(step.attr), step.tsNs, "write refused: " + step.error, args});
        } else if (step.attr == "ccreset") {
            add(Instant{track(step.attr), step.tsNs, "channel reset", bytesArgs(step)});
        } else {
            add(Slice{track(step.attr), step.tsNs, step.durNs, "write " + quotedValue(step),
                      bytesArgs(step)});
        }
        return;
    case Op::Poll:
        // The simulator sees the kernel's poll requests, not the caller's
        // wait: only an strace log has a poll worth a slice.
        if (capture_.driverEvents()) return;
        add(Slice{track(step.attr), step.tsNs, step.durNs, "poll", Json::object()});
        // The mark sits at the end of the poll, where the call returned. Pending and failed polls
        // get the slice alone.
        if (step.poll == PollOutcome::Woken) {
            add(Instant{track(step.attr), step.tsNs + step.durNs, "wake", Json::object()});
        } else if (step.poll == PollOutcome::TimedOut) {
            add(Instant{track(step.attr), step.tsNs + step.durNs, "poll timed out", Json::object()});
        }
        return;
    case Op::Wake: add(Instant{track(step.attr), step.tsNs, "wake", Json::object()}); return;
    case Op::Transmit:
        add(Instant{kDriverTrack, step.tsNs, "sends " + step.text, {{"hex", toHex(step.bytes)}}});
        return;
    case Op::PadAnswer:
        add(Instant{kDriverTrack, step.tsNs, "pad answers", {{"hex", toHex(step.bytes)}}});
        return;
    case Op::PadInvalid: add(Instant{kDriverTrack, step.tsNs, "pad: " + step.text, Json::object()}); return;
    case Op::ChannelReset: add(Instant{kDriverTrack, step.tsNs, "channel reset", Json::object()}); return;
    case Op::Control: {
        Json args = {{"command", step.text}, {"ok", step.ok}};
        if (!step.ok) args["error"] = step.error;
        add(Instant{kDriverTrack, step.tsNs, "control: " + step.text, args});
        return;
    }
    case Op::Divergence:
        add(Instant{kDriverTrack, step.tsNs, "replay diverged", {{"divergence", step.text}}});
        return;
    }
}

// Draws the request on its own track, each of its waits on the track of the flag, and the gap
// before it, all as phase 1.
void ChromeTraceWriter::Session::addRequest(const Request &request) {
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
            // An answer is described together with the sequence of the frame that was sent; -1 is
            // passed when nothing was sent.
            const int sequence = request.wasSent ? decodeFrame(request.sent).sequence : -1;
            args["answer_frame"] = describeFrame(decodeFrame(request.answer), sequence);
        }
    }
    std::string name = requestTitle(request);
    if (request.failed()) name += " FAILED";
    add(Slice{kRequestTrack, request.startNs, request.endNs - request.startNs, name, args}, 1);

    for (const Wait &wait : request.waits) {
        Json waitArgs = {{"request", request.number},
                         {"outcome", wait.outcome == WaitOutcome::Done       ? "done"
                                     : wait.outcome == WaitOutcome::TimedOut ? "timed out"
                                                                             : "unfinished"},
                         {"wakes", wait.wakes}};
        // Track 0 is a placeholder: the real number is set below when the flag has a track, or in
        // write() when it has none yet.
        Slice slice{0, wait.startNs, wait.endNs - wait.startNs, wait.flag + " wait", waitArgs};
        // Uses find() and not track(), which would number the flag now and put it ahead of
        // attributes that later steps show.
        auto known = tracks_.find(wait.flag);
        if (known == tracks_.end()) {
            pendingWaits_.push_back({wait.flag, std::move(slice), made_[1]++});
            continue;
        }
        slice.tid = known->second;
        add(std::move(slice), 1);
    }
    // A negative value means there is no gap to draw, while a gap of 0 still gets a slice. The
    // argument is in milliseconds, so 2500000 ns is written as 2.5.
    const long long gap = request.gapNs();
    if (gap >= 0) {
        add(Slice{kGapTrack, request.previousEndNs, gap,
                  "gap before request " + std::to_string(request.number),
                  request.shortGapAfterFailure()
                      ? Json{{"ms", static_cast<double>(gap) / 1e6}, {"note", kShortGapAfterFailure}}
                      : Json{{"ms", static_cast<double>(gap) / 1e6}}},
            1);
    }
}

// The phase also picks the counter, so it must be 0 or 1; the third counter belongs to the
// instants.
void ChromeTraceWriter::Session::add(Slice &&slice, int phase) {
    TimedEvent e;
    e.ts = micros(slice.startNs);
    e.tid = slice.tid;
    e.startNs = slice.startNs;
    e.durNs = slice.durNs;
    e.phase = phase;
    e.seq = made_[phase]++;
    e.name = std::move(slice.name);
    e.args = std::move(slice.args);
    spool_.add(std::move(e));
}

void ChromeTraceWriter::Session::add(Instant &&instant) {
    TimedEvent e;
    e.ts = micros(instant.tsNs);
    e.instant = true;
    e.tid = instant.tid;
    // Instants have a counter of their own: writtenBefore compares sequence numbers of two
    // instants or of two slices, never of one with the other.
    e.seq = made_[2]++;
    e.name = std::move(instant.name);
    e.args = std::move(instant.args);
    spool_.add(std::move(e));
}

void ChromeTraceWriter::Session::write(std::ostream &out, bool *first) {
    // Must come before the loop below, because the last request may add waits to pendingWaits_.
    if (std::optional<Request> open = tracker_.finish()) addRequest(*open);
    for (PendingWait &wait : pendingWaits_) {
        // Every step has its track by now, so these flags are numbered last; several waits on one
        // flag share its track. It has to happen before the track names are written from
        // trackOrder_.
        wait.slice.tid = track(wait.flag);
        TimedEvent e;
        e.ts = micros(wait.slice.startNs);
        e.tid = wait.slice.tid;
        e.startNs = wait.slice.startNs;
        e.durNs = wait.slice.durNs;
        e.phase = 1;
        // Filled in by hand instead of through add(), which would draw a new sequence number and
        // lose the one kept with the wait.
        e.seq = wait.seq;
        e.name = std::move(wait.slice.name);
        e.args = std::move(wait.slice.args);
        spool_.add(std::move(e));
    }
    pendingWaits_.clear();

    auto put = [&](const std::string &text) {
        // The flag belongs to the writer and outlives the session, so that the first event of a
        // second capture is also preceded by a comma.
        if (!*first) out << ',';
        *first = false;
        out << text;
    };
    auto meta = [&](const char *name, int tid, Json args) {
        Json event = {{"ph", "M"}, {"name", name}, {"pid", pid_}, {"tid", tid}, {"args", std::move(args)}};
        put(wlcjson::jsonText(event));
    };
    meta("process_name", 0, {{"name", capture_.name}});
    // Sorting by process number keeps the captures in the order in which they were read.
    meta("process_sort_index", 0, {{"sort_index", pid_}});
    std::vector<std::pair<int, std::string>> names = {{kRequestTrack, "requests"},
                                                      {kGapTrack, "pacing gaps"}};
    if (capture_.driverEvents()) names.push_back({kDriverTrack, "driver (simulator)"});
    for (size_t i = 0; i < trackOrder_.size(); ++i) {
        // The same sum as in track(), so each name meets the number its events carry.
        names.push_back({kFirstAttributeTrack + static_cast<int>(i), trackOrder_[i]});
    }
    for (const auto &name : names) {
        meta("thread_name", name.first, {{"name", name.second}});
        meta("thread_sort_index", name.first, {{"sort_index", name.first}});
    }

    // Slices on one track must nest. Steps of one thread do by themselves;
    // a capture of several threads may overlap, and such a slice is cut at
    // the end of the one it starts in. The events come in time order, and
    // on one track by start, a longer slice first.
    std::map<int, std::vector<long long>> openEnds;
    // For each track, openEnds holds a stack of the ends of the slices still open. An inner slice
    // never ends after the one below it, so a look at the top is enough.
    spool_.drain([&](const TimedEvent &e) {
        if (e.instant) {
            put(withArgs({{"ph", "i"},
                          {"s", "t"},
                          {"name", e.name},
                          {"cat", "wlc"},
                          {"pid", pid_},
                          {"tid", e.tid},
                          {"ts", e.ts}},
                         e.args));
            return;
        }
        // A negative duration, as from an end before its start, is drawn as 0.
        long long durNs = std::max(e.durNs, 0LL);
        std::vector<long long> &ends = openEnds[e.tid];
        // A slice that ends exactly where this one starts is closed, so the two sit side by side
        // and nothing is cut.
        while (!ends.empty() && ends.back() <= e.startNs)
            ends.pop_back();
        // With one slice open from 0 to 10, another from 5 lasting 8 would end at 13 and is cut to
        // a length of 5.
        if (!ends.empty() && e.startNs + durNs > ends.back()) durNs = ends.back() - e.startNs;
        // Pushes the end after the cut; the uncut one would let later slices reach past the
        // enclosing slice.
        ends.push_back(e.startNs + durNs);
        put(withArgs({{"ph", "X"},
                      {"name", e.name},
                      {"cat", "wlc"},
                      {"pid", pid_},
                      {"tid", e.tid},
                      {"ts", e.ts},
                      {"dur", static_cast<double>(durNs) / 1000.0}},
                     e.args));
    });
}

// Opens the document at once, so the output is valid JSON only after finish() has been called.
ChromeTraceWriter::ChromeTraceWriter(std::ostream &out) : out_(out) { out_ << "{\"traceEvents\":["; }

// Defined here because the unique_ptr needs the complete Session to destroy it. It does not close
// the document.
ChromeTraceWriter::~ChromeTraceWriter() = default;

void ChromeTraceWriter::step(const Capture &capture, const Access &step) {
    // The first step opens the session, and its time becomes the origin, so every capture starts
    // near 0. The session refers to this capture until endCapture, so the caller must pass the
    // same object throughout.
    if (!session_) session_ = std::make_unique<Session>(capture, ++sessions_, step.tsNs);
    session_->step(step);
}

void ChromeTraceWriter::endCapture(const Capture &capture) {
    // A capture without steps still gets a session, and with it its process and fixed track names.
    if (!session_) session_ = std::make_unique<Session>(capture, ++sessions_, 0);
    session_->write(out_, &first_);
    // Dropping the session makes the next step open a new one, with the next process number and
    // fresh tracks.
    session_.reset();
}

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
    // Parses the text just written, so both forms have the same content, at the cost of holding
    // the two in memory for a while.
    return nlohmann::ordered_json::parse(chromeTraceJson(captures));
}

}  // namespace wlctimeline
