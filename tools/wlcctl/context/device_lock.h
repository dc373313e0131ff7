// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The exclusive advisory lock that keeps two wlcctl runs from sending
// requests on one device at the same time. Without it their exchanges
// interleave: both processes start their sequence numbers at 1, so neither
// can tell the other's answer from its own, and each keeps its own 250 ms
// gap. The lock is an flock() on the device directory itself (sysfs allows
// no lock file there), held until the process ends. Only wlcctl takes it:
// the charging service does not, so it must be stopped first.
#pragma once

#include <chrono>
#include <string>

namespace wlcctl {

class DeviceLock {
public:
    DeviceLock() = default;
    // Releases the lock, but not before the pad's gap since the last request
    // has passed, so that the next wlcctl on the device keeps it too.
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Locks @p directory, waiting at most @p waitSeconds for another holder.
    // A directory that does not exist is not locked (the library reports the
    // missing device). Throws CommandError (exit 75, EX_TEMPFAIL) when the
    // wait runs out or the directory cannot be opened for another reason.
    void acquire(const std::string &directory, double waitSeconds);
    bool held() const { return fd_ >= 0; }
    // The locked descriptor (-1: none), for a child process to close: a
    // forked child shares the lock for as long as it keeps it open.
    int descriptor() const { return fd_; }

    // Marks the end of a request: the lock is kept until the gap after it.
    void requestEnded();

private:
    int fd_ = -1;
    bool requestSent_ = false;
    std::chrono::steady_clock::time_point lastRequestEnd_;
};

}  // namespace wlcctl
