// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "replay_player.h"

#include <cerrno>
#include <cstdio>

#include "bytes.h"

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

ReplayPlayer::ReplayPlayer(AttrStore &store, DriverModel &driver, Scheduler &scheduler, Trace &trace)
    : store_(store), driver_(driver), scheduler_(scheduler), trace_(trace) {}

std::string ReplayPlayer::load(const std::string &path, bool strict) {
    loaded_ = false;
    std::string error = script_.open(path);
    if (!error.empty()) return error;
    file_ = path;
    strict_ = strict;
    loaded_ = true;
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
    if (i < script_.first()) i = script_.first();
    for (const Step *s; (s = script_.at(i)) != nullptr; ++i)
        if (!s->played && s->rec.role == role) return static_cast<long>(i);
    return -1;
}

long ReplayPlayer::earliestPending(int pid) {
    // Steps are only ever played, so the cursor only moves on.
    size_t &i = pendingCursor_[pid];
    if (i < script_.first()) i = script_.first();
    for (const Step *s; (s = script_.at(i)) != nullptr; ++i)
        if (!s->played && !isAbsence(s->rec) && samePid(s->rec.pid, pid)) return static_cast<long>(i);
    return -1;
}

void ReplayPlayer::markPlayed(size_t index) {
    Step *s = script_.at(index);
    s->played = true;
    s->playedAtNs = Trace::monotonicNs();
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
    if (i >= 0 && isAbsence(script_.at(static_cast<size_t>(i))->rec)) {
        const int error = script_.at(static_cast<size_t>(i))->rec.error;
        markPlayed(static_cast<size_t>(i));
        script_.trim(static_cast<size_t>(i));
        missingRole_ = attr.name;
        *result = -(error != 0 ? error : ENOENT);
        return ReplayVerdict::Recorded;
    }
    *result = attr.name == missingRole_ ? -ENOENT : 0;
    return ReplayVerdict::Recorded;
}

long ReplayPlayer::match(const Access &access) {
    const std::string &role = access.attr->name;
    long i = nextOfRole(role);
    while (i >= 0 && isAbsence(script_.at(static_cast<size_t>(i))->rec)) {
        markPlayed(static_cast<size_t>(i));
        i = nextOfRole(role);
    }
    if (i < 0) {
        diverge(earliestPending(0), access);
        return -1;
    }
    const Step &s = *script_.at(static_cast<size_t>(i));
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
    for (size_t j = script_.first(); j < static_cast<size_t>(i); ++j) {
        const Step *absent = script_.at(j);
        if (!absent->played && samePid(absent->rec.pid, s.rec.pid)) markPlayed(j);
    }
    markPlayed(static_cast<size_t>(i));
    missingRole_.clear();
    return i;
}

ReplayVerdict ReplayPlayer::open(const Attribute &attr, const char *mode, long long atNs, int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    if (divergences_ > 0) return afterDivergence(result);
    long i = match({StepKind::Open, &attr, mode, atNs});
    if (i < 0) return fallback(result);
    *result = -script_.at(static_cast<size_t>(i))->rec.error;
    script_.trim(static_cast<size_t>(i));
    return ReplayVerdict::Recorded;
}

ReplayVerdict ReplayPlayer::read(uint64_t fh, const Attribute &attr, size_t size, long long atNs,
                                 std::string *bytes, int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    activePoll_.erase(fh);
    if (divergences_ > 0) return afterDivergence(result);
    long i = match({StepKind::Read, &attr, "", atNs});
    if (i < 0) return fallback(result);
    const capture::CaptureStep &rec = script_.at(static_cast<size_t>(i))->rec;
    // An rxdone that already read '1' when the library came to it: the pad
    // answered while the library still waited for txdone, so the answer
    // comes before this read, as it did in the recording.
    if (attr.name == "rxdone" && rec.error == 0 && !rec.bytes.empty() && rec.bytes[0] == '1' &&
        answered_.count(rec.pid) == 0) {
        const Rise what = riseAt(static_cast<size_t>(i), attr);
        if (what.rxdata) {
            driver_.playedAnswer(*what.rxdata, what.rxlen ? &*what.rxlen : nullptr);
            answered_.insert(rec.pid);
        }
    }
    *bytes = rec.bytes.substr(0, size);
    *result = rec.error != 0 ? -rec.error : static_cast<int>(bytes->size());
    script_.trim(static_cast<size_t>(i));
    return ReplayVerdict::Recorded;
}

ReplayVerdict ReplayPlayer::write(uint64_t fh, const Attribute &attr, const std::string &data, long long atNs,
                                  int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    activePoll_.erase(fh);
    if (divergences_ > 0) return afterDivergence(result);
    long i = match({StepKind::Write, &attr, toHex(data), atNs});
    if (i < 0) return fallback(result);
    const capture::CaptureStep &rec = script_.at(static_cast<size_t>(i))->rec;
    if (attr.name == "txlen") answered_.erase(rec.pid);
    if (rec.error != 0)
        *result = -rec.error;
    else
        *result = rec.result >= 0 && static_cast<size_t>(rec.result) < data.size()
                      ? static_cast<int>(rec.result)
                      : static_cast<int>(data.size());
    script_.trim(static_cast<size_t>(i));
    return ReplayVerdict::Recorded;
}

ReplayVerdict ReplayPlayer::poll(uint64_t fh, Attribute &attr, long long atNs, int *result) {
    if (!loaded()) return ReplayVerdict::Model;
    if (divergences_ > 0) return afterDivergence(result);
    // The kernel asks again after every wake of the same poll call.
    if (activePoll_.count(fh) != 0) return ReplayVerdict::Recorded;
    long i = match({StepKind::Poll, &attr, "", atNs});
    if (i < 0) return fallback(result);
    activePoll_[fh] = static_cast<size_t>(i);
    script_.settle(static_cast<size_t>(i));
    // A recorded timeout is a flag that does not rise.
    if (script_.at(static_cast<size_t>(i))->rec.poll == PollOutcome::Ready)
        scheduleRise(static_cast<size_t>(i), attr);
    script_.trim(static_cast<size_t>(i));
    return ReplayVerdict::Recorded;
}

void ReplayPlayer::release(uint64_t fh) { activePoll_.erase(fh); }

void ReplayPlayer::scheduleRise(size_t index, Attribute &attr) {
    // The recorded delay counts from the library's own preceding step, so
    // gaps that the library's pacing makes are not waited for twice.
    const Step &s = *script_.at(index);
    long long baseRecorded = s.rec.timeNs, baseNow = s.playedAtNs;
    bool found = false;
    for (size_t j = index; j-- > script_.first();) {
        const Step &before = *script_.at(j);
        if (samePid(before.rec.pid, s.rec.pid)) {
            if (before.played) {
                baseRecorded = before.rec.timeNs;
                baseNow = before.playedAtNs;
            }
            found = true;
            break;
        }
    }
    if (!found) {
        const ReplayScript::Gone *before = script_.gone(s.rec.pid);
        if (before && before->played) {
            baseRecorded = before->timeNs;
            baseNow = before->playedAtNs;
        }
    }
    const long long remainingNs = baseNow + (s.endNs - baseRecorded) - Trace::monotonicNs();
    // Looked up now: the steps may no longer be held when the flag rises.
    const Rise what = riseAt(index, attr);
    if (remainingNs <= 0) {
        rise(index, attr, what);
        return;
    }
    Attribute *a = &attr;
    scheduler_.after(static_cast<int>((remainingNs + 999999) / 1000000),
                     [this, index, a, what] { rise(index, *a, what); });
}

ReplayPlayer::Rise ReplayPlayer::riseAt(size_t index, const Attribute &attr) {
    Rise what;
    const int pid = script_.at(index)->rec.pid;
    what.pid = pid;
    bool answerOpen = attr.name == "rxdone";  // until the next transmission of the process
    for (size_t j = index + 1;; ++j) {
        const Step *next = script_.at(j);
        if (!next) break;
        const capture::CaptureStep &r = next->rec;
        if (!what.value && r.role == attr.name && r.kind == StepKind::Read) what.value = r.bytes;
        if (answerOpen && samePid(r.pid, pid)) {
            if (r.role == "txlen" && r.kind == StepKind::Write) answerOpen = false;
            const bool fromStart = r.kind == StepKind::Read && r.error == 0 && r.offset <= 0;
            if (fromStart && r.role == "rxlen" && !what.rxlen) what.rxlen = r.bytes;
            if (fromStart && r.role == "rxdata" && !what.rxdata) what.rxdata = r.bytes;
        }
        if (what.value && (!answerOpen || what.rxdata)) break;
    }
    return what;
}

void ReplayPlayer::rise(size_t index, Attribute &attr, const Rise &what) {
    // Only while the library still waits in that poll call, and the
    // recording still leads.
    bool waiting = false;
    for (const auto &p : activePoll_)
        if (p.second == index) waiting = true;
    if (!waiting || divergences_ > 0) return;
    if (what.rxdata) {
        driver_.playedAnswer(*what.rxdata, what.rxlen ? &*what.rxlen : nullptr);
        answered_.insert(what.pid);
    }
    store_.set(attr, what.value ? *what.value : attr.value, true);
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
    size_t step = script_.steps() + 1, line = script_.lines();
    std::string wanted = "end of recording";
    if (expected >= 0) {
        step = static_cast<size_t>(expected) + 1;
        line = script_.at(static_cast<size_t>(expected))->rec.line;
        wanted = describe(*script_.at(static_cast<size_t>(expected)));
    }
    std::string what = "expected " + wanted;
    if (script_.changed()) {
        // The recording the replay counted on is not the file it reads now:
        // that, not the library, is what ended the match.
        if (expected < 0) {
            step = script_.stepsNow() + 1;
            line = script_.changeLine();
        }
        const std::string then = std::to_string(script_.steps());
        const std::string now =
            script_.stepsNow() < script_.steps() ? std::to_string(script_.stepsNow()) : std::string("more");
        what = "the capture changed under the replay (" + then + " steps when the replay began, " + now +
               " now)";
        wanted = "step " + std::to_string(step) + " of " + then + "; the capture changed under the replay (" +
                 now + " steps now)";
    }
    firstDivergence_ = "replay diverged at step " + std::to_string(step) + " (" + file_ + ":" +
                       std::to_string(line) + "): " + what + ", got " + describe(got);
    fprintf(stderr, "wlcsim: %s\n", firstDivergence_.c_str());
    // Stamped with the access it reports on, which the simulator traces
    // after this event.
    TraceEvent e = Trace::event("divergence", got.atNs);
    e["step"] = step;
    e["line"] = line;
    e["expected"] = wanted;
    e["got"] = describe(got);
    e["strict"] = strict_;
    trace_.emit(e);
    // The recording no longer leads: nothing of it is needed any more.
    activePoll_.clear();
    script_.close();
}

nlohmann::ordered_json ReplayPlayer::stateJson() const {
    nlohmann::ordered_json j;
    j["file"] = file_;
    j["format"] = script_.format() == capture::CaptureFormat::Strace ? "strace" : "trace";
    j["strict"] = strict_;
    j["steps"] = script_.steps();
    j["played"] = played_;
    j["divergences"] = divergences_;
    j["skipped_lines"] = script_.skippedLines();
    if (firstDivergence_.empty())
        j["first_divergence"] = nullptr;
    else
        j["first_divergence"] = firstDivergence_;
    return j;
}

}  // namespace wlcsim
