// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "context.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "arguments/numbers.h"
#include "command_error.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

// The library reads its directory settings and its log level from these.
constexpr const char *kDevDirVar = "VENDOR_VELTRA_WLC_DEV_DIR";
constexpr const char *kPspDirVar = "VENDOR_VELTRA_WLC_PSP_DIR";
constexpr const char *kBattDirVar = "VENDOR_VELTRA_BATT_PSP_DIR";
constexpr const char *kLogLevelVar = "WLCPROTO_LOG_LEVEL";
// The library's device directory when nothing else is set.
constexpr const char *kDefaultDevDir = "/sys/class/power_supply/wireless/device";

// A system property holds at most this many characters; a longer directory
// would be cut silently, so it is refused.
constexpr size_t kMaxPropertyValue = 91;

// How long a command waits for another wlcctl to let go of the device.
constexpr double kDefaultWaitLockS = 5.0;
constexpr double kMaxWaitLockS = 3600.0;

void checkDirectory(const char *option, const std::string &value) {
    if (value.size() > kMaxPropertyValue) {
        throw UsageError(std::string(option) + " is longer than " + std::to_string(kMaxPropertyValue) +
                         " characters");
    }
}

void exportIfGiven(const char *variable, const std::string &value) {
    if (!value.empty()) setenv(variable, value.c_str(), 1);
}

// -v: debug, -vv: verbose; -q: error, -qq: silent. Without any of them the
// environment's WLCPROTO_LOG_LEVEL (or the library's default) stays.
std::string logLevelFor(const GlobalOptions &options) {
    if (!options.logLevel.empty()) return options.logLevel;
    if (options.verbose > 0 && options.quiet > 0) {
        throw UsageError("-v and -q cannot be combined");
    }
    if (options.verbose == 1) return "debug";
    if (options.verbose > 1) return "verbose";
    if (options.quiet == 1) return "error";
    if (options.quiet > 1) return "silent";
    return "";
}

}  // namespace

void Context::setUpLibrary(DriverAccess access) const {
    const std::string level = logLevelFor(options);
    const double waitLock = options.waitLock.empty()
                                ? kDefaultWaitLockS
                                : parseSeconds(options.waitLock, "--wait-lock", 0, kMaxWaitLockS);
    if (!run_->libraryReady) {
        const char *original = std::getenv(kLogLevelVar);
        run_->hadLogLevel = original != nullptr;
        if (original != nullptr) run_->originalLogLevel = original;
    }
    // The library reads the log level on every message, so each command of a
    // session has its own.
    if (!level.empty()) {
        setenv(kLogLevelVar, level.c_str(), 1);
    } else if (run_->hadLogLevel) {
        setenv(kLogLevelVar, run_->originalLogLevel.c_str(), 1);
    } else {
        unsetenv(kLogLevelVar);
    }
    if (!run_->libraryReady) {
        checkDirectory("--dev-dir", options.devDir);
        checkDirectory("--psp-dir", options.pspDir);
        checkDirectory("--batt-dir", options.battDir);
        exportIfGiven(kDevDirVar, options.devDir);
        exportIfGiven(kPspDirVar, options.pspDir);
        exportIfGiven(kBattDirVar, options.battDir);
    }
    // Locked before the library is set up: initWlcProto already reads the
    // device directory.
    if (access == DriverAccess::kExclusive) run_->lock.acquire(deviceDir(), waitLock);
    run_->driverSeen = ::access(driverMarker().c_str(), F_OK) == 0;
    if (run_->libraryReady) return;
    const int32_t result = initWlcProto();
    if (result != 0) {
        throw CommandError(kExitSoftware, "cannot set up the library (initWlcProto returned " +
                                              std::to_string(result) + ")");
    }
    run_->libraryReady = true;
}

void Context::lockDirectory(const std::string &directory) const {
    const double waitLock = options.waitLock.empty()
                                ? kDefaultWaitLockS
                                : parseSeconds(options.waitLock, "--wait-lock", 0, kMaxWaitLockS);
    run_->lock.acquire(directory, waitLock);
}

std::string Context::deviceDir() const {
    if (!options.devDir.empty()) return options.devDir;
    const char *fromEnvironment = std::getenv(kDevDirVar);
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return std::string(fromEnvironment).substr(0, kMaxPropertyValue);
    }
    return kDefaultDevDir;
}

std::string Context::driverMarker() const { return deviceDir() + "/txdata"; }

bool Context::driverWentAway() const {
    if (!run_->driverSeen) return false;
    errno = 0;
    return ::access(driverMarker().c_str(), F_OK) != 0 && errno == ENOENT;
}

void Context::takeStdin(const std::string &what) const {
    if (run_->stdinTaken) {
        throw UsageError(what + ": stdin is read only once (by the session or one @-)");
    }
    run_->stdinTaken = true;
}

Context Context::forNextCommand() const {
    Context next = *this;
    next.action = nullptr;
    return next;
}

}  // namespace wlcctl
