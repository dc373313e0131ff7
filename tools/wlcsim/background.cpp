// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "background.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wlcsim {

namespace {

// Only puts the working directory in front; "." and ".." stay in the path. When the working
// directory cannot be read, the path comes back unchanged.
std::string absolute(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// A file, pipe or socket still reaches someone after the terminal is gone.
bool stderrOutlivesTerminal() {
    struct stat st;
    if (fstat(STDERR_FILENO, &st) != 0) return false;
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// When /dev/null cannot be opened, `fd` stays as it was. The copy that dup2 makes does not inherit
// O_CLOEXEC.
void onDevNull(int fd) {
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, fd);
    close(null);
}

}  // namespace

PidFile::~PidFile() {
    if (fd_ >= 0) close(fd_);
}

bool PidFile::open(const std::string &path, std::string *error) {
    path_ = absolute(path);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        *error = "pidfile: " + path + ": " + strerror(errno);
        return false;
    }
    created_ = true;
    return true;
}

// Needs an open file, and closes it whether or not the write succeeds. errno is saved before
// close() can change it; a short write sets no errno and is reported as ENOSPC.
bool PidFile::write(pid_t pid, std::string *error) {
    const std::string text = std::to_string(static_cast<long>(pid)) + "\n";
    ssize_t n = ::write(fd_, text.data(), text.size());
    int err = n < 0 ? errno : ENOSPC;
    close(fd_);
    fd_ = -1;
    if (n != static_cast<ssize_t>(text.size())) {
        *error = "pidfile: " + path_ + ": " + strerror(err);
        return false;
    }
    return true;
}

// Goes by the path, not the descriptor, so it works after write() has closed the file. A second
// call does nothing.
void PidFile::remove() {
    if (created_) unlink(path_.c_str());
    created_ = false;
}

LogFile::~LogFile() {
    if (fd_ >= 0) close(fd_);
}

bool LogFile::open(const std::string &path, std::string *error) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        *error = "log: " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Forgetting the descriptor keeps the destructor from closing what the caller now owns.
int LogFile::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void redirectStderr(int logFd) {
    if (logFd < 0) return;
    dup2(logFd, STDERR_FILENO);
    close(logFd);
}

bool goToBackground(int logFd, PidFile *pidfile) {
    // The child reports through this pipe: one byte of value 1 means ready, and end of file
    // without a byte means it failed or died.
    int verdict[2];
    if (pipe2(verdict, O_CLOEXEC) != 0) {
        fprintf(stderr, "wlcsim: cannot go to the background: %s\n", strerror(errno));
        if (logFd >= 0) close(logFd);
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "wlcsim: cannot go to the background: %s\n", strerror(errno));
        close(verdict[0]);
        close(verdict[1]);
        if (logFd >= 0) close(logFd);
        return false;
    }
    if (child > 0) {
        // The mount belongs to the child now: leave without unmounting.
        close(verdict[1]);
        // The parent's own write end is closed by now. Were it open, this read would never see end
        // of file when the child dies, and the parent would hang.
        char ok = 0;
        ssize_t n;
        do
            n = read(verdict[0], &ok, 1);
        while (n < 0 && errno == EINTR);
        // _exit runs no destructors or exit handlers, so what the child still uses is not torn
        // down here.
        _exit(n == 1 && ok == 1 ? 0 : 1);
    }
    close(verdict[0]);
    // A forked child does not lead a process group, which setsid() requires. The new session has
    // no controlling terminal.
    setsid();
    std::string error;
    // The pid is known only after the fork. Writing it before stderr moves lets a failure still
    // reach whoever started the program.
    if (pidfile->isOpen() && !pidfile->write(getpid(), &error)) {
        fprintf(stderr, "wlcsim: %s\n", error.c_str());
        close(verdict[1]);
        if (logFd >= 0) close(logFd);
        return false;
    }
    // Keeps no directory busy. A failure would only matter to relative
    // paths, and every path used from here on is absolute.
    int ignored = chdir("/");
    (void)ignored;
    onDevNull(STDIN_FILENO);
    onDevNull(STDOUT_FILENO);
    if (logFd >= 0)
        redirectStderr(logFd);
    else if (!stderrOutlivesTerminal())
        onDevNull(STDERR_FILENO);
    // Sent last, so that once the parent has exited with 0 the pid file, if one was asked for, is
    // complete.
    const char ok = 1;
    ssize_t n;
    do
        n = ::write(verdict[1], &ok, 1);
    while (n < 0 && errno == EINTR);
    close(verdict[1]);
    return true;
}

}  // namespace wlcsim
