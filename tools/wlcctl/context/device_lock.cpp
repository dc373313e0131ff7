// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "command_error.h"

namespace wlcctl {
namespace {

// The library starts a request no sooner than this after the previous
// answer; the lock outlives the last request by as much.
constexpr std::chrono::milliseconds kRequestGap{250};
// How often a busy lock is tried again while waiting.
constexpr std::chrono::milliseconds kRetryInterval{10};

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

void DeviceLock::acquire(const std::string &directory, double waitSeconds) {
    if (fd_ >= 0) return;
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // No device there: nothing to share, and the library reports it.
        if (error == ENOENT || error == ENOTDIR) return;
        // A directory this user may search but not read (or no descriptor
        // left): its attributes may still be reachable, so running on would
        // run unlocked.
        throw CommandError(kExitTempFail, "cannot lock " + directory + ": " + std::strerror(error) +
                                              " (not run without the lock)");
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(waitSeconds));
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) {
            close(fd);
            throw CommandError(kExitTempFail, "cannot lock " + directory + ": " + std::strerror(error));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            throw CommandError(kExitTempFail, directory +
                                                  " is in use by another wlcctl (still locked after " +
                                                  secondsText(waitSeconds) + " s; see --wait-lock)");
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
}

void DeviceLock::requestEnded() {
    requestSent_ = true;
    lastRequestEnd_ = std::chrono::steady_clock::now();
}

DeviceLock::~DeviceLock() {
    if (fd_ < 0) return;
    if (requestSent_) std::this_thread::sleep_until(lastRequestEnd_ + kRequestGap);
    close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace wlcctl
