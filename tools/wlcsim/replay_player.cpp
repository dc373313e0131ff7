#include "replay_player.h"

#include <cerrno>
#include <cstdio>

#include "frame.h"

namespace wlcsim {

namespace {

using capture::PollOutcome;
using capture::StepKind;

// A recorded absence: the library's lookup failed and no open followed.
// Lookups the kernel makes on its own are not always in a capture (strace
// does not show them), so these steps never decide the order.
bool isAbsence(const capture::CaptureStep &s) {
    return s.kind == StepKind::Lookup || (s.kind == StepKind::Open && s.error == ENOENT);
}

// Steps of different processes interleave freely; 0 is an unknown process.
bool samePid(int a, int b) { return a == 0 || b == 0 || a == b; }

}  // namespace

ReplayPlayer::ReplayPlayer(AttrStore &store, Scheduler &scheduler, Trace &trace)
    : store_(store), scheduler_(scheduler), trace_(trace) {}

std::string ReplayPlayer::load(const std::string &path, bool strict) {
    // Closes and seeks do not reach the simulator in order (the kernel
    // releases files later, seeks never); a poll call retried after a
    // signal is one wait for the flag. The capture is read a line at a time
    // and only the steps to play are kept.
    std::map<int, size_t> lastOfPid;
    auto keep = [this, &lastOfPid](capture::CaptureStep &&s) {
        if (s.kind == StepKind::Close || s.kind == StepKind::Seek) return;
        auto last = lastOfPid.find(s.pid);
        if (s.kind == StepKind::Poll && last != lastOfPid.end()) {
            Step &p = steps_[last->second];
            if (p.rec.kind == StepKind::Poll && p.rec.role == s.role && p.rec.fd == s.fd &&
                p.rec.poll != PollOutcome::Ready) {
                p.rec.poll = s.poll;
                p.rec.result = s.result;
                p.rec.error = s.error;
                p.endNs = s.timeNs + s.durationNs;
                return;
            }
        }
        Step step;
        step.endNs = s.timeNs + s.durationNs;
        step.rec = std::move(s);
        lastOfPid[step.rec.pid] = steps_.size();
        steps_.push_back(std::move(step));
    };
    capture::CaptureReader reader(keep);
    std::string error;
    steps_.clear();
    if (!capture::streamCaptureFile(path, &reader, &error)) {
        steps_.clear();
        return error;
    }
    format_ = reader.format();
    lines_ = reader.lines();
    skippedLines_ = reader.skippedLines();
    file_ = path;
    strict_ = strict;
    if (steps_.empty())
        return path + ": no driver attribute access in this capture (" + std::to_string(lines_) + " lines, " +
               std::to_string(skippedLines_) + " not understood)";
    return "";
}

ReplayVerdict ReplayPlayer::fallback(int *result) const {
    if (!strict_) return ReplayVerdict::Model;
    *result = -EIO;
    return ReplayVerdict::Refused;
}

ReplayVerdict ReplayPlayer::afterDivergence(int *result) {
    if (strict_) ++divergences_;
    return fallback(result);
}

long ReplayPlayer::nextOfRole(const std::string &role) {
    size_t &i = roleCursor_[role];
    while (i < steps_.size() && (steps_[i].played || steps_[i].rec.role != role))
        ++i;
    return i < steps_.size() ? static_cast<long>(i) : -1;
}

long ReplayPlayer::earliestPending(int pid) {
    while (firstUnplayed_ < steps_.size() && steps_[firstUnplayed_].played)
        ++firstUnplayed_;
    for (size_t i = firstUnplayed_; i < steps_.size(); ++i)
        if (!steps_[i].played && !isAbsence(steps_[i].rec) && samePid(steps_[i].rec.pid, pid))
            return static_cast<long>(i);
    return -1;
}

void ReplayPlayer::markPlayed(size_t index) {
    steps_[index].played = true;
    steps_[index].playedAtNs = Trace::monotonicNs();
    ++played_;
}

ReplayVerdict ReplayPlayer::lookup(const Attribute &attr, int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    if (divergences_ > 0) {
        if (!strict_) return ReplayVerdict::Model;
        *result = -EIO;
        return ReplayVerdict::Refused;
    }
    // The attribute's next recorded step says whether it was there. The
    // kernel may look a missing name up more than once for one call, so it
    // stays missing until the library does something else.
    long i = nextOfRole(attr.name);
    if (i >= 0 && isAbsence(steps_[i].rec)) {
        markPlayed(static_cast<size_t>(i));
        missingRole_ = attr.name;
        *result = -(steps_[i].rec.error != 0 ? steps_[i].rec.error : ENOENT);
        return ReplayVerdict::Recorded;
    }
    *result = attr.name == missingRole_ ? -ENOENT : 0;
    return ReplayVerdict::Recorded;
}

long ReplayPlayer::match(const Access &access) {
    const std::string &role = access.attr->name;
    long i = nextOfRole(role);
    while (i >= 0 && isAbsence(steps_[i].rec)) {
        markPlayed(static_cast<size_t>(i));
        i = nextOfRole(role);
    }
    if (i < 0) {
        diverge(earliestPending(0), access);
        return -1;
    }
    const Step &s = steps_[i];
    long earlier = earliestPending(s.rec.pid);
    if (earlier >= 0 && earlier < i) {
        diverge(earlier, access);
        return -1;
    }
    bool same = s.rec.kind == access.kind;
    if (same && access.kind == StepKind::Open && !s.rec.mode.empty()) same = s.rec.mode == access.detail;
    if (same && access.kind == StepKind::Write) same = toHex(s.rec.bytes) == access.detail;
    if (!same) {
        diverge(i, access);
        return -1;
    }
    // Absences of this process before the step were lookups the replay's
    // kernel did not repeat.
    for (size_t j = firstUnplayed_; j < static_cast<size_t>(i); ++j)
        if (!steps_[j].played && samePid(steps_[j].rec.pid, s.rec.pid)) markPlayed(j);
    markPlayed(static_cast<size_t>(i));
    missingRole_.clear();
    return i;
}

ReplayVerdict ReplayPlayer::open(const Attribute &attr, const char *mode, int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    if (divergences_ > 0) return afterDivergence(result);
    long i = match({StepKind::Open, &attr, mode});
    if (i < 0) return fallback(result);
    *result = -steps_[i].rec.error;
    return ReplayVerdict::Recorded;
}

ReplayVerdict ReplayPlayer::read(uint64_t fh, const Attribute &attr, size_t size, std::string *bytes,
                                 int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    activePoll_.erase(fh);
    if (divergences_ > 0) return afterDivergence(result);
    long i = match({StepKind::Read, &attr, ""});
    if (i < 0) return fallback(result);
    const capture::CaptureStep &rec = steps_[i].rec;
    *bytes = rec.bytes.substr(0, size);
    *result = rec.error != 0 ? -rec.error : static_cast<int>(bytes->size());
    return ReplayVerdict::Recorded;
}

ReplayVerdict ReplayPlayer::write(uint64_t fh, const Attribute &attr, const std::string &data, int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    activePoll_.erase(fh);
    if (divergences_ > 0) return afterDivergence(result);
    long i = match({StepKind::Write, &attr, toHex(data)});
    if (i < 0) return fallback(result);
    const capture::CaptureStep &rec = steps_[i].rec;
    if (rec.error != 0)
        *result = -rec.error;
    else
        *result = rec.result >= 0 && static_cast<size_t>(rec.result) < data.size()
                      ? static_cast<int>(rec.result)
                      : static_cast<int>(data.size());
    return ReplayVerdict::Recorded;
}

ReplayVerdict ReplayPlayer::poll(uint64_t fh, Attribute &attr, int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    if (divergences_ > 0) return afterDivergence(result);
    // The kernel asks again after every wake of the same poll call.
    if (activePoll_.count(fh) != 0) return ReplayVerdict::Recorded;
    long i = match({StepKind::Poll, &attr, ""});
    if (i < 0) return fallback(result);
    activePoll_[fh] = static_cast<size_t>(i);
    // A recorded timeout is a flag that does not rise.
    if (steps_[i].rec.poll == PollOutcome::Ready) scheduleRise(static_cast<size_t>(i), attr);
    return ReplayVerdict::Recorded;
}

void ReplayPlayer::release(uint64_t fh) { activePoll_.erase(fh); }

void ReplayPlayer::scheduleRise(size_t index, Attribute &attr) {
    // The recorded delay counts from the library's own preceding step, so
    // gaps that the library's pacing makes are not waited for twice.
    const Step &s = steps_[index];
    long long baseRecorded = s.rec.timeNs, baseNow = s.playedAtNs;
    for (size_t j = index; j-- > 0;) {
        if (samePid(steps_[j].rec.pid, s.rec.pid)) {
            if (steps_[j].played) {
                baseRecorded = steps_[j].rec.timeNs;
                baseNow = steps_[j].playedAtNs;
            }
            break;
        }
    }
    const long long remainingNs = baseNow + (s.endNs - baseRecorded) - Trace::monotonicNs();
    if (remainingNs <= 0) {
        rise(index, attr);
        return;
    }
    Attribute *a = &attr;
    scheduler_.after(static_cast<int>((remainingNs + 999999) / 1000000),
                     [this, index, a] { rise(index, *a); });
}

void ReplayPlayer::rise(size_t index, Attribute &attr) {
    // Only while the library still waits in that poll call, and the
    // recording still leads.
    bool waiting = false;
    for (const auto &p : activePoll_)
        if (p.second == index) waiting = true;
    if (!waiting || divergences_ > 0) return;
    // The flag takes the value the library will read next.
    std::string value = attr.value;
    for (size_t j = index + 1; j < steps_.size(); ++j)
        if (steps_[j].rec.role == attr.name && steps_[j].rec.kind == StepKind::Read) {
            value = steps_[j].rec.bytes;
            break;
        }
    store_.set(attr, value, true);
}

std::string ReplayPlayer::describe(const Step &step) {
    const capture::CaptureStep &s = step.rec;
    std::string text = std::string(capture::stepKindName(s.kind)) + " " + s.role;
    if (s.kind == StepKind::Open && !s.mode.empty()) text += " " + s.mode;
    if (s.kind == StepKind::Write) text += " " + toHex(s.bytes);
    return text;
}

std::string ReplayPlayer::describe(const Access &access) {
    std::string text = std::string(capture::stepKindName(access.kind)) + " " + access.attr->name;
    if (!access.detail.empty()) text += " " + access.detail;
    return text;
}

void ReplayPlayer::diverge(long expected, const Access &got) {
    ++divergences_;
    size_t step = steps_.size() + 1, line = lines_;
    std::string wanted = "end of recording";
    if (expected >= 0) {
        step = static_cast<size_t>(expected) + 1;
        line = steps_[expected].rec.line;
        wanted = describe(steps_[expected]);
    }
    firstDivergence_ = "replay diverged at step " + std::to_string(step) + " (" + file_ + ":" +
                       std::to_string(line) + "): expected " + wanted + ", got " + describe(got);
    fprintf(stderr, "wlcsim: %s\n", firstDivergence_.c_str());
    TraceEvent e = Trace::event("divergence");
    e["step"] = step;
    e["line"] = line;
    e["expected"] = wanted;
    e["got"] = describe(got);
    e["strict"] = strict_;
    trace_.emit(e);
}

nlohmann::ordered_json ReplayPlayer::stateJson() const {
    nlohmann::ordered_json j;
    j["file"] = file_;
    j["format"] = format_ == capture::CaptureFormat::Strace ? "strace" : "trace";
    j["strict"] = strict_;
    j["steps"] = steps_.size();
    j["played"] = played_;
    j["divergences"] = divergences_;
    j["skipped_lines"] = skippedLines_;
    if (firstDivergence_.empty())
        j["first_divergence"] = nullptr;
    else
        j["first_divergence"] = firstDivergence_;
    return j;
}

}  // namespace wlcsim
