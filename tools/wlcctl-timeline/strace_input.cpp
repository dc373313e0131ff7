// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "strace_input.h"

namespace wlctimeline {

namespace {

// Turns strace records into session steps, adding what a record alone does not give: a handle for
// each open and the offset of a plain read. StraceSteps keeps both in open_, so records must come
// in log order. A poll that was interrupted or has no outcome stays Pending, which does not end a
// wait in the timeline.
PollOutcome pollOutcome(capture::PollOutcome poll) {
    switch (poll) {
    case capture::PollOutcome::Ready: return PollOutcome::Woken;
    case capture::PollOutcome::Timeout: return PollOutcome::TimedOut;
    case capture::PollOutcome::Failed: return PollOutcome::Failed;
    case capture::PollOutcome::None:
    case capture::PollOutcome::Interrupted: break;
    }
    return PollOutcome::Pending;
}

}  // namespace

std::optional<Access> StraceSteps::step(const capture::CaptureStep &record) {
    Access step;
    step.tsNs = record.timeNs;
    step.durNs = record.durationNs;
    step.attr = record.role;
    step.pid = record.pid;
    step.bytes = record.bytes;
    if (record.error != 0) step.error = capture::errnoToName(record.error);
    // The pid is part of the key because two processes can use the same descriptor number for
    // different files.
    const auto key = std::make_pair(record.pid, record.fd);
    auto file = open_.find(key);
    if (file != open_.end()) step.handle = file->second.handle;

    switch (record.kind) {
    case capture::StepKind::Lookup:
    case capture::StepKind::Open:
        step.op = Op::Open;
        // On success the result is the new descriptor, so it keys the entry, replacing one left
        // under that number. A failed open still yields a step, without a new handle.
        if (record.error == 0 && record.result >= 0) {
            step.handle = ++handles_;
            open_[std::make_pair(record.pid, record.result)] = {step.handle, 0};
        }
        break;
    case capture::StepKind::Read:
        step.op = Op::Read;
        if (record.offset >= 0) {
            step.offset = record.offset;  // pread64
        } else if (file != open_.end()) {
            // The offset is taken before the position advances: after a 2-byte read from 0, the
            // empty read at end of file gets offset 2, which lets the timeline hide it.
            step.offset = file->second.position;
            if (record.result > 0) file->second.position += record.result;
        }
        break;
    case capture::StepKind::Write: step.op = Op::Write; break;
    case capture::StepKind::Poll:
        step.op = Op::Poll;
        step.poll = pollOutcome(record.poll);
        break;
    case capture::StepKind::Seek:
        if (file != open_.end() && record.result >= 0) file->second.position = record.result;
        return std::nullopt;
    case capture::StepKind::Close:
        if (file != open_.end()) open_.erase(file);
        return std::nullopt;
    }
    return step;
}

}  // namespace wlctimeline
