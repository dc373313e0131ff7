// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The steps a replay plays, read from the capture while it plays: a window
// of steps ahead of the replay's position (and a few behind it) is held,
// not the capture. Opening reads the capture once to count its steps and
// check that it has any, keeping none of them.
//
// A step is one access the library made that reaches the simulator in
// order: closes and seeks are left out (the kernel releases files later,
// seeks never reach it), and a poll call retried after it ran out or was
// interrupted is joined to the first one, as one wait for the flag.
#ifndef WLCSIM_REPLAY_SCRIPT_H
#define WLCSIM_REPLAY_SCRIPT_H

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "capture_file.h"
#include "capture_log.h"

namespace wlcsim {

class ReplayScript {
public:
    // At most this many steps are held. The replay looks for an access
    // among them; a step left unplayed while one more than kBehind steps
    // later is played is dropped: it is no longer expected.
    static constexpr size_t kWindow = 32768;
    static constexpr size_t kBehind = kWindow / 2;

    struct Step {
        capture::CaptureStep rec;
        long long endNs = 0;  // recorded end of the call (a joined poll: of its last call)
        bool played = false;
        long long playedAtNs = 0;  // when the replay played it (CLOCK_MONOTONIC)
    };
    // What is left of a step that is no longer held.
    struct Gone {
        size_t index = 0;
        bool played = false;
        long long timeNs = 0;
        long long playedAtNs = 0;
    };

    // Reads the capture at `path` through once. Returns "" or the message
    // of an error: the file cannot be read, or it holds no step.
    std::string open(const std::string &path);
    // Lets go of the file and every step held (after a divergence).
    void close();

    size_t steps() const { return total_; }  // in the whole capture
    size_t lines() const { return lines_; }
    // The file changed while it was replayed: it ended before the steps
    // counted when it was opened, or went on past them. stepsNow() is how
    // many it had this time (as many as counted when it went on), and
    // changeLine() the line where that showed: its last line, or the line of
    // the first step beyond those counted.
    bool changed() const { return changed_; }
    size_t stepsNow() const { return placed_; }
    size_t changeLine() const { return changeLine_; }
    size_t skippedLines() const { return skipped_; }
    capture::CaptureFormat format() const { return format_; }

    // The first step held: every step before it is played or dropped.
    size_t first() const { return base_; }
    // Step `index` (0-based in the capture), read from the file when it is
    // not yet; nullptr before first(), past the window or past the end.
    Step *at(size_t index);
    // Reads on until the recorded outcome of the poll at `index` is known:
    // a later poll call of the same process may still be joined to it.
    void settle(size_t index);
    // Drops the played steps at the front and the steps more than kBehind
    // before `played`, the index of a step just played.
    void trim(size_t played);
    // The last step no longer held of process `pid` (0: of any process),
    // or nullptr.
    const Gone *gone(int pid) const;

private:
    // Joins a poll call to the step before it of the same process when it
    // continues that wait. Both passes over the file go through it, so
    // that they number the steps alike.
    struct Last {
        size_t index = 0;
        bool openPoll = false;  // a poll that did not see the change: a retry joins it
        std::string role;
        long long fd = -1;
    };
    // Where `s` goes: -1 when it is left out, the index of the step it
    // joins, or the index of the new step it makes (== count before).
    long place(const capture::CaptureStep &s, bool *joined);
    void take(capture::CaptureStep &&s);
    bool readMore();

    std::string path_;
    capture::CaptureFile file_;
    std::unique_ptr<capture::CaptureReader> reader_;
    bool exhausted_ = true;
    std::string readError_;
    capture::CaptureFormat format_ = capture::CaptureFormat::Strace;
    size_t total_ = 0, lines_ = 0, skipped_ = 0;
    bool changed_ = false;
    size_t changeLine_ = 0;

    std::map<int, Last> last_;  // per process
    size_t placed_ = 0;         // steps made so far in this pass

    std::deque<Step> held_;  // steps base_ .. base_ + held_.size() - 1
    size_t base_ = 0;
    std::map<int, Gone> gone_;  // per process; key 0 also: the last of any process
    Gone goneAny_;
    bool anyGone_ = false;
};

}  // namespace wlcsim

#endif
