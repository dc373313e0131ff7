// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Plays a captured driver session back (wlcsim --replay): each access of the
// library is matched with the recorded one and answered as the recorded
// driver answered it. The first access that does not match is reported once
// (stderr, trace, control/state); after it the pad model serves everything,
// or, when strict, every later access fails with EIO.
#ifndef WLCSIM_REPLAY_PLAYER_H
#define WLCSIM_REPLAY_PLAYER_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "attr_store.h"
#include "capture_log.h"
#include "driver_model.h"
#include "replay_script.h"
#include "scheduler.h"
#include "trace.h"

namespace wlcsim {

// Who answers an access: the pad model (no replay, or after a divergence),
// the recording, or nobody (strict replay after a divergence: EIO).
enum class ReplayVerdict { Model, Recorded, Refused };

class ReplayPlayer {
public:
    ReplayPlayer(AttrStore &store, DriverModel &driver, Scheduler &scheduler, Trace &trace);

    // Reads the capture at `path`. Returns "" or the message of an error:
    // the file cannot be read, or it holds no driver attribute access.
    std::string load(const std::string &path, bool strict);
    bool loaded() const { return loaded_; }

    // The access hooks, called with the simulator lock held. `atNs` is the
    // time the access is traced with: a divergence it causes is stamped
    // with it too. On Recorded the out-arguments hold the answer: *result
    // is 0 (or a byte count) or a negative errno. On Refused *result is -EIO.
    ReplayVerdict lookup(const Attribute &attr, int *result);
    ReplayVerdict open(const Attribute &attr, const char *mode, long long atNs, int *result);
    ReplayVerdict read(uint64_t fh, const Attribute &attr, size_t size, long long atNs, std::string *bytes,
                       int *result);
    ReplayVerdict write(uint64_t fh, const Attribute &attr, const std::string &data, long long atNs,
                        int *result);
    // On Recorded the simulator answers the poll from the change counters as
    // usual: the player only raises the flag when the recording says so.
    ReplayVerdict poll(uint64_t fh, Attribute &attr, long long atNs, int *result);
    void release(uint64_t fh);

    // The "replay" object of control/state.
    nlohmann::ordered_json stateJson() const;

private:
    using Step = ReplayScript::Step;
    struct Access {
        capture::StepKind kind;
        const Attribute *attr;
        std::string detail;  // open mode, written bytes as hex
        long long atNs;      // when the simulator traces it
    };

    // Model, or Refused with -EIO when strict.
    ReplayVerdict fallback(int *result) const;
    // An access after the first divergence (counted when strict).
    ReplayVerdict afterDivergence(int *result);
    // The step that `access` plays, or -1 after reporting a divergence.
    long match(const Access &access);
    long nextOfRole(const std::string &role);
    // The first unplayed step of process `pid` that is not an absence.
    long earliestPending(int pid);
    void markPlayed(size_t index);
    void diverge(long expected, const Access &got);
    static std::string describe(const Step &step);
    static std::string describe(const Access &access);
    void scheduleRise(size_t index, Attribute &attr);
    // What the recording shows at a rise of the flag polled at step `index`:
    // the value the library reads next, and for rxdone the pad's answer
    // (the next reads of rxdata and rxlen before another transmission).
    struct Rise {
        std::optional<std::string> value, rxdata, rxlen;
        int pid = 0;  // the process that polled
    };
    Rise riseAt(size_t index, const Attribute &attr);
    // The flag takes the value the library reads next, or the attribute's
    // own when the recording reads it no more; an answer comes before it.
    void rise(size_t index, Attribute &attr, const Rise &what);

    AttrStore &store_;
    DriverModel &driver_;
    Scheduler &scheduler_;
    Trace &trace_;

    std::string file_;
    bool loaded_ = false;
    bool strict_ = false;
    ReplayScript script_;
    size_t played_ = 0;
    size_t divergences_ = 0;
    std::string firstDivergence_;
    std::string missingRole_;                   // attribute whose recorded absence was just played
    std::map<std::string, size_t> roleCursor_;  // attribute -> no unplayed step of it before this index
    std::map<int, size_t> pendingCursor_;       // process -> none of its steps to wait for before this index
    std::map<uint64_t, size_t> activePoll_;     // open file id -> poll step it is in
    std::set<int> answered_;                    // processes whose pad answer since their last send was played
};

}  // namespace wlcsim

#endif
