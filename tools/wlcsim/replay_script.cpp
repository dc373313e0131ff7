// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "replay_script.h"

#include <cstdio>

namespace wlcsim {

using capture::PollOutcome;
using capture::StepKind;

long ReplayScript::place(const capture::CaptureStep &s, bool *joined) {
    *joined = false;
    if (s.kind == StepKind::Close || s.kind == StepKind::Seek) return -1;
    auto last = last_.find(s.pid);
    if (s.kind == StepKind::Poll && last != last_.end() && last->second.openPoll &&
        last->second.role == s.role && last->second.fd == s.fd) {
        last->second.openPoll = s.poll != PollOutcome::Ready;
        *joined = true;
        return static_cast<long>(last->second.index);
    }
    Last &l = last_[s.pid];
    l.index = placed_;
    l.openPoll = s.kind == StepKind::Poll && s.poll != PollOutcome::Ready;
    l.role = s.role;
    l.fd = s.fd;
    return static_cast<long>(placed_++);
}

std::string ReplayScript::open(const std::string &path) {
    close();
    base_ = 0;
    anyGone_ = false;
    total_ = lines_ = skipped_ = 0;
    changed_ = false;
    changeLine_ = 0;
    std::string error;
    // A capture from a pipe is held whole: it is read twice.
    if (!file_.open(path, &error, capture::CaptureFile::Pipes::Rereadable)) return error;
    // First pass: count, keep nothing.
    last_.clear();
    placed_ = 0;
    capture::CaptureReader counter([this](capture::CaptureStep &&s) {
        bool joined;
        place(s, &joined);
    });
    while (file_.pull(&counter, &error)) {
    }
    if (!error.empty()) {
        file_.close();
        return error;
    }
    total_ = placed_;
    lines_ = counter.lines();
    skipped_ = counter.skippedLines();
    format_ = counter.format();
    path_ = path;
    if (total_ == 0) {
        file_.close();
        return path + ": no driver attribute access in this capture (" + std::to_string(lines_) + " lines, " +
               std::to_string(skipped_) + " not understood)";
    }
    if (!file_.rewind(&error)) {
        file_.close();
        return error;
    }
    // Second pass, as far as the replay gets.
    last_.clear();
    placed_ = 0;
    reader_ =
        std::make_unique<capture::CaptureReader>([this](capture::CaptureStep &&s) { take(std::move(s)); });
    exhausted_ = false;
    return "";
}

void ReplayScript::close() {
    file_.close();
    reader_.reset();
    exhausted_ = true;
    held_.clear();
    held_.shrink_to_fit();
    last_.clear();
    gone_.clear();
}

void ReplayScript::take(capture::CaptureStep &&s) {
    if (changed_) return;
    bool joined;
    const long index = place(s, &joined);
    if (index < 0) return;
    const size_t i = static_cast<size_t>(index);
    if (!joined && i >= total_) {
        // More steps than the file held when it was opened: what follows
        // was not counted, and is not played.
        changed_ = true;
        changeLine_ = s.line;
        placed_ = total_;
        return;
    }
    if (joined) {
        // A step no longer held was played long ago: nothing reads its end.
        if (i < base_) return;
        Step &p = held_[i - base_];
        p.rec.poll = s.poll;
        p.rec.result = s.result;
        p.rec.error = s.error;
        p.endNs = s.timeNs + s.durationNs;
        return;
    }
    Step step;
    step.endNs = s.timeNs + s.durationNs;
    step.rec = std::move(s);
    held_.push_back(std::move(step));
}

bool ReplayScript::readMore() {
    if (exhausted_) return false;
    if (changed_ || !file_.pull(reader_.get(), &readError_)) {
        exhausted_ = true;
        file_.close();
        if (!readError_.empty()) fprintf(stderr, "wlcsim: %s: the replay ends here\n", readError_.c_str());
        // Cut short since it was opened.
        if (readError_.empty() && placed_ < total_) {
            changed_ = true;
            changeLine_ = reader_->lines();
        }
    }
    return true;
}

ReplayScript::Step *ReplayScript::at(size_t index) {
    if (index < base_ || index - base_ >= kWindow) return nullptr;
    while (index - base_ >= held_.size()) {
        if (!readMore()) return nullptr;
    }
    return &held_[index - base_];
}

void ReplayScript::settle(size_t index) {
    for (;;) {
        const Step *s = at(index);
        if (!s) return;
        auto last = last_.find(s->rec.pid);
        if (last == last_.end() || last->second.index != index || !last->second.openPoll) return;
        if (held_.size() >= kWindow || !readMore()) return;
    }
}

void ReplayScript::trim(size_t played) {
    while (!held_.empty() && (held_.front().played || base_ + kBehind < played)) {
        const Step &s = held_.front();
        Gone g{base_, s.played, s.rec.timeNs, s.playedAtNs};
        gone_[s.rec.pid] = g;
        goneAny_ = g;
        anyGone_ = true;
        held_.pop_front();
        ++base_;
    }
}

const ReplayScript::Gone *ReplayScript::gone(int pid) const {
    if (!anyGone_) return nullptr;
    if (pid == 0) return &goneAny_;
    // Steps of an unknown process go with every process.
    const Gone *best = nullptr;
    for (int key : {pid, 0}) {
        auto it = gone_.find(key);
        if (it != gone_.end() && (!best || it->second.index > best->index)) best = &it->second;
    }
    return best;
}

}  // namespace wlcsim
