// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Control commands timed to run later ("at 500ms set alignment M2C"), so
// that a test can describe how the pad behaves over time: each waits on the
// scheduler until its time and is then run as if it had been written to the
// control file. Commands not yet run are shown in control/state and can be
// dropped all at once.
#ifndef WLCSIM_TIMED_SCRIPT_H
#define WLCSIM_TIMED_SCRIPT_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "scheduler.h"

namespace wlcsim {

// "500ms", "2s" or "1.25s" (at most 3 decimals) -> milliseconds, at most
// one hour. False when `text` is no such time.
bool parseTime(const std::string &text, int *ms);

class TimedScript {
public:
    // Runs a command that has come due, with the simulator lock held.
    using Runner = std::function<void(const std::string &command)>;

    TimedScript(Scheduler &scheduler, Runner run);

    // Runs `command` `delayMs` from now. Called with the simulator lock held.
    void add(int delayMs, const std::string &command);
    // Drops every command not yet run.
    void cancel();
    // [{"in_ms": milliseconds left, "cmd": command}, ...] in the order they run.
    nlohmann::ordered_json describe() const;

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::string command;
    };

    Scheduler &scheduler_;
    Runner run_;
    std::map<uint64_t, Pending> pending_;  // by id, in the order they were added
    uint64_t nextId_ = 0;
};

}  // namespace wlcsim

#endif
