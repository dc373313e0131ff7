// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Going to the background once mounted, the pid file, and where wlcsim's
// messages go: a log file, the stderr it was started with when that can
// outlive the terminal (a file, a pipe or a socket), or nowhere.
#ifndef WLCSIM_BACKGROUND_H
#define WLCSIM_BACKGROUND_H

#include <string>
#include <sys/types.h>

namespace wlcsim {

// The --pidfile file, opened (and so checked) before anything is mounted.
class PidFile {
public:
    PidFile() = default;
    ~PidFile();
    PidFile(const PidFile &) = delete;
    PidFile &operator=(const PidFile &) = delete;

    // Creates or truncates `path`; false and `error` when it cannot be written.
    // A relative path is kept as an absolute one: the background process
    // leaves its working directory.
    bool open(const std::string &path, std::string *error);
    bool isOpen() const { return fd_ >= 0; }
    // Writes "PID\n" and closes the file.
    bool write(pid_t pid, std::string *error);
    // Removes the file again (at exit, or after a failed start).
    void remove();

private:
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
};

// The --log file, opened (appending, created if needed) before the mount;
// closed at the end of the scope unless handed on with release().
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    bool open(const std::string &path, std::string *error);
    // The descriptor, owned by the caller from now on (-1 when none).
    int release();

private:
    int fd_ = -1;
};

// Sends stderr to `logFd` (closed then); nothing happens when it is -1.
void redirectStderr(int logFd);

// Forks. The parent waits for the child's verdict and exits with 0 once the
// child is set up, or 1 when it failed (the child printed why). The child
// starts a new session, writes its pid to `pidfile` (when open), moves to
// "/", puts stdin and stdout on /dev/null and stderr on `logFd`, or keeps
// stderr when `logFd` is -1 and it is a file, a pipe or a socket, or else
// puts it on /dev/null. Returns false in the child when it failed, after
// printing why. `logFd` is closed in every case.
bool goToBackground(int logFd, PidFile *pidfile);

}  // namespace wlcsim

#endif
