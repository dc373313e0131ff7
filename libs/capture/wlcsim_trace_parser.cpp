// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Reader of wlcsim traces (JSON lines, decoded by trace_record.h): the file
// events become steps, the kernel's repeated poll requests for one poll call
// become one step.
#include <deque>
#include <map>
#include <vector>

#include "capture_log.h"
#include "capture_parsers.h"
#include "trace_record.h"

namespace capture {

namespace {

bool knownRole(const std::string &name) {
    for (const std::string &r : attributeRoles())
        if (r == name) return true;
    return false;
}

// How far the reader looks ahead for the end of a poll that saw no change
// (the next step of its process, or the release of its file): a poll whose
// end is further away than this many steps keeps the length the trace
// shows up to there. It bounds the memory of a capture in which a file is
// polled and never released.
constexpr size_t kLookAheadSteps = 65536;

class TraceReader : public CaptureReader::Format {
public:
    TraceReader(const StepHandler *onStep, size_t *skipped) : onStep_(onStep), skipped_(skipped) {}
    void line(const std::string &text, size_t number) override;
    void finish() override;

private:
    bool event(TraceRecord &&e, size_t line);
    void add(CaptureStep s);
    void endWaiting(std::deque<size_t> &polls, long long endNs);
    void wait(std::deque<size_t> &polls, size_t index);
    CaptureStep &step(size_t index) { return window_[index - first_]; }
    bool final(size_t index) const;
    void handOn(bool all);

    const StepHandler *onStep_;
    size_t *skipped_;
    // The steps not handed on yet; first_ is the number of the front one
    // (steps are numbered from 0 in the order they are read). A step goes
    // once it and every step before it are final.
    std::deque<CaptureStep> window_;
    size_t first_ = 0;
    std::map<long long, size_t> lastStepOfFile_;  // open file -> number of its latest step, while open
    // A poll that saw no change lasted until its process did something
    // else, or until its open file was released. The polls still waiting
    // for that step, by process and by open file; each is ended once, so
    // reading stays linear however long a file stays open.
    std::map<int, std::deque<size_t>> waitingOfPid_;
    std::map<long long, std::deque<size_t>> waitingOfFile_;
    std::map<size_t, long long> endOfPoll_;  // poll step -> when the step that ended it began
};

// Polls handed on already (see kLookAheadSteps) wait no more.
void TraceReader::wait(std::deque<size_t> &polls, size_t index) {
    while (!polls.empty() && polls.front() < first_)
        polls.pop_front();
    polls.push_back(index);
}

void TraceReader::endWaiting(std::deque<size_t> &polls, long long endNs) {
    for (size_t i : polls)
        if (i >= first_) endOfPoll_.emplace(i, endNs);  // the first step to end a poll decides
    polls.clear();
}

// A poll is final once it saw the change, or once its end is known and no
// later request of the kernel can be joined with it (its file went on or
// was released).
bool TraceReader::final(size_t index) const {
    const CaptureStep &s = window_[index - first_];
    if (s.kind != StepKind::Poll || s.poll == PollOutcome::Ready) return true;
    auto last = lastStepOfFile_.find(s.fd);
    return endOfPoll_.count(index) != 0 && (last == lastStepOfFile_.end() || last->second != index);
}

void TraceReader::handOn(bool all) {
    while (!window_.empty() && (all || final(first_) || window_.size() > kLookAheadSteps)) {
        CaptureStep &s = window_.front();
        auto end = endOfPoll_.find(first_);
        if (end != endOfPoll_.end()) {
            if (s.poll != PollOutcome::Ready && end->second - s.timeNs > s.durationNs)
                s.durationNs = end->second - s.timeNs;
            endOfPoll_.erase(end);
        }
        (*onStep_)(std::move(s));
        window_.pop_front();
        ++first_;
    }
}

void TraceReader::add(CaptureStep s) {
    if (s.pid != 0) {
        auto waiting = waitingOfPid_.find(s.pid);
        if (waiting != waitingOfPid_.end()) {
            endWaiting(waiting->second, s.timeNs);
            waitingOfPid_.erase(waiting);
        }
    }
    const size_t index = first_ + window_.size();
    if (s.kind == StepKind::Close) {
        auto waiting = waitingOfFile_.find(s.fd);
        if (waiting != waitingOfFile_.end()) {
            endWaiting(waiting->second, s.timeNs);
            waitingOfFile_.erase(waiting);
        }
        lastStepOfFile_.erase(s.fd);  // a released file is joined with nothing
    } else if (s.fd >= 0) {
        lastStepOfFile_[s.fd] = index;
    }
    if (s.kind == StepKind::Poll && s.poll != PollOutcome::Ready) {
        if (s.pid != 0) wait(waitingOfPid_[s.pid], index);
        wait(waitingOfFile_[s.fd], index);
    }
    window_.push_back(std::move(s));
}

void TraceReader::line(const std::string &text, size_t number) {
    TraceRecord record;
    if (!parseTraceRecord(text, &record) || !event(std::move(record), number)) ++*skipped_;
    handOn(false);
}

// The step for one file event; false when the event is not understood (an
// errno name that is none, a poll request that does not say whether it saw a
// change). Driver and control events and accesses to anything but a driver
// attribute are understood and carry no step.
bool TraceReader::event(TraceRecord &&e, size_t line) {
    StepKind kind;
    switch (e.kind) {
    case TraceEventKind::Open: kind = StepKind::Open; break;
    case TraceEventKind::Read: kind = StepKind::Read; break;
    case TraceEventKind::Write: kind = StepKind::Write; break;
    case TraceEventKind::Poll: kind = StepKind::Poll; break;
    case TraceEventKind::Release: kind = StepKind::Close; break;
    case TraceEventKind::Lookup: kind = StepKind::Lookup; break;
    default: return true;  // a driver or control event, not an access
    }

    CaptureStep s;
    s.kind = kind;
    s.timeNs = e.tsNs;
    s.pid = e.pid;
    s.path = std::move(e.path);
    s.role = knownRole(e.attr) ? std::move(e.attr) : roleForPath(s.path);
    if (s.role.empty()) return true;
    s.fd = e.fh;
    s.line = line;
    if (!e.error.empty()) {
        s.error = errnoFromName(e.error);
        if (s.error == 0) return false;
        s.result = -1;
    }

    switch (kind) {
    case StepKind::Open:
        s.mode = std::move(e.mode);
        if (s.error == 0) s.result = s.fd;
        break;
    case StepKind::Read:
    case StepKind::Write:
        s.bytes = std::move(e.bytes);
        s.offset = e.offset.value_or(-1);
        if (s.error == 0)
            s.result = kind == StepKind::Read ? static_cast<long long>(s.bytes.size()) : e.result;
        break;
    case StepKind::Poll: {
        if (!e.changed) return false;
        const bool changed = *e.changed;
        if (s.error != 0) {
            s.poll = PollOutcome::Failed;
            break;
        }
        // The kernel asks again after each wake of the same poll call: one
        // step, ending with the request that saw the change.
        auto last = lastStepOfFile_.find(s.fd);
        if (last != lastStepOfFile_.end() && last->second >= first_ &&
            step(last->second).kind == StepKind::Poll && step(last->second).poll == PollOutcome::Timeout) {
            CaptureStep &p = step(last->second);
            p.durationNs = s.timeNs - p.timeNs;
            if (changed) {
                p.poll = PollOutcome::Ready;
                p.result = 1;
            }
            return true;
        }
        s.poll = changed ? PollOutcome::Ready : PollOutcome::Timeout;
        s.result = changed ? 1 : 0;
        break;
    }
    default: break;
    }
    add(std::move(s));
    return true;
}

void TraceReader::finish() {
    handOn(true);  // polls whose end never came keep the length the trace shows
    waitingOfPid_.clear();
    waitingOfFile_.clear();
    lastStepOfFile_.clear();
}

}  // namespace

std::unique_ptr<CaptureReader::Format> wlcsimTraceReader(const StepHandler *onStep, size_t *skipped) {
    return std::make_unique<TraceReader>(onStep, skipped);
}

}  // namespace capture
