// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The simulator as the filesystem sees it: the tree, open files, reads,
// writes and polls, each taken under one lock and traced. The FUSE glue
// calls only this class.
#ifndef WLCSIM_SIMULATOR_H
#define WLCSIM_SIMULATOR_H

#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "attr_store.h"
#include "bind_state.h"
#include "driver_model.h"
#include "faults.h"
#include "pad_model.h"
#include "poll_registry.h"
#include "replay_player.h"
#include "scenario.h"
#include "scheduler.h"
#include "timed_script.h"
#include "trace.h"

namespace wlcsim {

class Simulator {
public:
    Simulator(PollRegistry::HandleFn notify, PollRegistry::HandleFn destroy);
    ~Simulator();

    // Start-up state; also the state that "reset" returns to. Returns "" or
    // an error message (a bad fault command).
    std::string configure(const Settings &settings);
    // Starts the delayed events and the scenario's timed commands.
    void startEvents();
    void stopEvents() { scheduler_.stop(); }
    bool openTrace(const std::string &path, std::string *error) { return trace_.open(path, error); }
    void setVerbose(bool v) { verbose_ = v; }
    // The rules this driver breaks, for the whole run (before the mount).
    void setQuirks(const Quirks &quirks) { driver_.quirks = quirks; }
    // Plays the driver of a capture instead of the pad model; "" or an error.
    std::string loadReplay(const std::string &path, bool strict) { return replay_.load(path, strict); }

    // File operations; paths are absolute within the mount ("/wireless/...").
    // Results are 0 or a negative errno, or a byte count for read and write.
    int getattr(const std::string &path, struct stat *st);
    int readdir(const std::string &path, std::vector<std::string> *names);
    int open(const std::string &path, int flags, uint64_t *fh);
    int read(uint64_t fh, char *buf, size_t size, off_t offset);
    int write(uint64_t fh, const char *buf, size_t size, off_t offset);
    int poll(uint64_t fh, void *handle, unsigned *revents);
    void release(uint64_t fh);

    static bool isAttrName(const std::string &name, void *self);

    // Control commands (control.cpp); the lock must be held. `timed`: the
    // command comes from an "at" that has come due.
    std::string runCommandLocked(const std::string &line, bool timed = false);
    std::string stateJsonLocked() const;

private:
    std::string applySettingsLocked(const Settings &settings);
    // Timed commands (control_at.cpp).
    std::string runAtLocked(const std::string &line);
    std::string checkCommandLocked(const std::string &command) const;
    std::string checkScriptLocked() const;
    static bool scriptedCommandIsReset(const std::string &line);
    void startScriptLocked();
    void onChange(Attribute &attr, bool spurious);
    // Driver binding (bind.cpp).
    std::string runBindLocked(const std::string &cmd, const std::vector<std::string> &args);
    void unbindLocked(const std::string &cause);
    void bindLocked();
    bool staleLocked(const OpenFile &file) const;
    bool present(const Attribute &attr) const;
    bool isDoneFlag(const Attribute &attr) const { return attr.name == "txdone" || attr.name == "rxdone"; }
    bool dirExists(const std::string &rel) const;

    mutable std::mutex lock_;
    AttrStore store_;
    Faults faults_;
    PadScript script_;
    Trace trace_;
    Scheduler scheduler_;
    DriverModel driver_;
    BindState bind_;
    PollRegistry registry_;
    TimedScript timed_;
    ReplayPlayer replay_;
    Settings settings_;
    bool verbose_ = false;
    bool quiet_ = false;          // prints nothing (a scratch copy that checks commands)
    bool eventsStarted_ = false;  // the scenario's script runs from then on
};

}  // namespace wlcsim

#endif
