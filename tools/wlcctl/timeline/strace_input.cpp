/*
 * Maps each record of a parsed strace capture to an Access step, and replays opens, seeks, reads
 * and closes on the way so that steps carry a handle and reads an offset. The state is one table
 * of open files, and the records have to be taken in log order, since each can change what the
 * next lookup finds. Seek and close records only update the table and yield no step.
 */
#include "strace_input.h"

#include <map>
#include <utility>

#include "capture_log.h"

namespace wlctimeline {

namespace {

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

StraceSteps readStraceLog(const std::string &text) {
    const capture::Capture log = capture::parseCapture(text);
    StraceSteps out;
    out.lines = log.lines;
    out.skippedLines = log.skippedLines;
    // The line counts are set before this return, so a text in another format still reports them,
    // with no steps.
    if (log.format != capture::CaptureFormat::Strace) return out;

    // A descriptor number comes back after a close: each open gets a handle
    // of its own, and the position the next read starts at.
    struct OpenFile {
        long long handle;
        long long position;
    };
    std::map<std::pair<int, long long>, OpenFile> open;
    long long handles = 0;

    for (const capture::CaptureStep &record : log.steps) {
        Access step;
        step.tsNs = record.timeNs;
        step.durNs = record.durationNs;
        step.attr = record.role;
        step.pid = record.pid;
        step.bytes = record.bytes;
        if (record.error != 0) step.error = capture::errnoToName(record.error);
        // The process is part of the key because two processes can use the same descriptor number
        // for different files.
        const auto key = std::make_pair(record.pid, record.fd);
        auto file = open.find(key);
        if (file != open.end()) step.handle = file->second.handle;

        switch (record.kind) {
        case capture::StepKind::Lookup:
        case capture::StepKind::Open:
            step.op = Op::Open;
            // A failed open still becomes a step, but adds no table entry. A successful one
            // replaces an entry whose close the log does not show.
            if (record.error == 0 && record.result >= 0) {
                step.handle = ++handles;
                open[std::make_pair(record.pid, record.result)] = {step.handle, 0};
            }
            break;
        case capture::StepKind::Read:
            step.op = Op::Read;
            if (record.offset >= 0) {
                step.offset = record.offset;  // pread64
            } else if (file != open.end()) {
                step.offset = file->second.position;
                // The offset is taken before the position moves: after an open, reads that return
                // 5 and then 0 get the offsets 0 and 5.
                if (record.result > 0) file->second.position += record.result;
            }
            break;
        case capture::StepKind::Write:
            step.op = Op::Write;
            break;
        case capture::StepKind::Poll:
            step.op = Op::Poll;
            step.poll = pollOutcome(record.poll);
            break;
        case capture::StepKind::Seek:
            // The result of a seek is the new absolute position, so the kind of seek does not
            // matter.
            if (file != open.end() && record.result >= 0) file->second.position = record.result;
            continue;
        case capture::StepKind::Close:
            if (file != open.end()) open.erase(file);
            continue;
        }
        out.steps.push_back(std::move(step));
    }
    return out;
}

}  // namespace wlctimeline
