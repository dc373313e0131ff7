// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// What every command shares: the global options, the one-time set-up of the
// library for the commands that talk to the driver, and the device lock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "device_lock.h"

namespace wlcctl {

struct GlobalOptions {
    std::string devDir;    // --dev-dir: the driver's device directory
    std::string pspDir;    // --psp-dir: the wireless power-supply directory
    std::string battDir;   // --batt-dir: the battery power-supply directory
    std::string waitLock;  // --wait-lock: seconds to wait for the device lock
    int verbose = 0;       // -v count
    int quiet = 0;         // -q count
    std::string logLevel;  // --log-level, overrides -v/-q
    bool json = false;     // -J/--json
};

// What one process shares between the commands it runs (one, or each line
// of a session): the library is set up once and the lock, once taken, is
// held to the end.
struct RunState {
    bool libraryReady = false;
    bool stdinTaken = false;  // read already (a session from -, or @-)
    // WLCPROTO_LOG_LEVEL as the process found it, for a command without a
    // level option of its own after one with.
    bool hadLogLevel = false;
    std::string originalLogLevel;
    // The driver's attributes were there when the command set up.
    bool driverSeen = false;
    DeviceLock lock;
};

// What a command does to the driver: reading only, or sending requests and
// writing controls, which needs the device to itself.
enum class DriverAccess { kRead, kExclusive };

class Context {
public:
    Context() : run_(std::make_shared<RunState>()) {}

    GlobalOptions options;

    // The command picked on the command line; runs after parsing and returns
    // the exit code.
    std::function<int()> action;

    // Exports the directory and log-level settings to the environment, where
    // the library reads them, and calls initWlcProto() (once per process).
    // With kExclusive it also takes the device lock. Throws CommandError when
    // the options conflict, the device stays locked or the library cannot be
    // set up. Commands call it after validating their input, so bad input
    // never reaches the driver.
    void setUpLibrary(DriverAccess access = DriverAccess::kRead) const;

    // Takes the device lock on @p directory, as setUpLibrary(kExclusive)
    // does, for a command that reaches the driver without the library.
    void lockDirectory(const std::string &directory) const;

    // The device directory the library uses: --dev-dir, the environment, or
    // the library's default.
    std::string deviceDir() const;

    // True when the driver's attributes, there when the command set up, are
    // gone now: the driver was unbound (or its module removed) during the call.
    bool driverWentAway() const;

    // The device lock's descriptor (-1: not locked), which a child process
    // that must not hold the lock closes.
    int lockDescriptor() const { return run_->lock.descriptor(); }

    // Called after every request, so the lock outlasts the pad's gap.
    void requestEnded() const { run_->lock.requestEnded(); }

    // Marks stdin as read; throws UsageError when something read it before.
    void takeStdin(const std::string &what) const;

    // A context for one more command of this process (a session's line):
    // the same shared state, the options copied as the start for its own.
    Context forNextCommand() const;

private:
    // An attribute every driver has, whose absence means the driver is gone.
    std::string driverMarker() const;

    std::shared_ptr<RunState> run_;
};

}  // namespace wlcctl
