// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Plain-syscall access to driver attributes, as the library makes it but
// with every outcome kept: the conformance checks look at what the driver
// does, not at what a library call concludes from it. Every descriptor is
// closed before a function returns, except a FlagWatch's own.
#pragma once

#include <chrono>
#include <string>

namespace wlcctl::conformance {

using Clock = std::chrono::steady_clock;

// The end of a test's time; waits take what is left of it.
class Deadline {
public:
    explicit Deadline(int milliseconds) : end_(Clock::now() + std::chrono::milliseconds(milliseconds)) {}
    int remainingMs() const;
    bool passed() const { return Clock::now() >= end_; }

private:
    Clock::time_point end_;
};

double millisecondsSince(Clock::time_point start);
// "5.2 ms", "3012 ms".
std::string formatMs(double milliseconds);

// A driver text for a diagnostic: in double quotes, printable ASCII as it
// is, line ends and other bytes escaped ("1a2b\n", "\x00").
std::string quoteText(const std::string &bytes);
// "EBUSY", "ENOENT", or the number.
std::string errnoName(int error);
// "No such file or directory (ENOENT)".
std::string describeErrno(int error);

bool exists(const std::string &path);
// 0 when @p path can be reached, else the errno of the try: ENOENT for a
// missing attribute, ELOOP for a symlink loop, EACCES, ...
int reachError(const std::string &path);
// Why an attribute that cannot be reached (reachError() @p error) is not
// there: "is missing", or "cannot be reached: Too many levels of symbolic
// links (ELOOP)".
std::string unreachable(int error);

struct ReadResult {
    int error = 0;     // errno of the open or the read; 0 on success
    std::string text;  // what was read from offset 0, at most a page
};
// Opens read-only, reads from the start until end of file (at most 4096
// bytes) and closes.
ReadResult readAttribute(const std::string &path);

// Opens @p path with @p flags (O_RDONLY or O_WRONLY) and closes it again
// without reading or writing: 0 or the open's errno.
int tryOpen(const std::string &path, int flags);

// The text in one write() at offset 0 of a descriptor opened write-only,
// as the library's unbuffered control writes: 0, or the errno of the open
// or of the write (a short write counts as EIO).
int writeAttribute(const std::string &path, const std::string &text);

// A done flag opened and read once, for poll(): its descriptor then has no
// event pending, so only a change the driver notifies wakes it.
class FlagWatch {
public:
    FlagWatch() = default;
    ~FlagWatch();
    FlagWatch(const FlagWatch &) = delete;
    FlagWatch &operator=(const FlagWatch &) = delete;

    // 0 or the errno of the open; reads the flag's first byte.
    int open(const std::string &path);
    // Opens without reading: a fresh descriptor, as the library's first open.
    int openFresh(const std::string &path);
    // poll() for POLLPRI | POLLERR for at most @p milliseconds: 1 when it
    // reported (revents holds what), 0 when it timed out, -1 on an error.
    int wait(int milliseconds, short *revents = nullptr);
    // The first byte of the flag, read through a new descriptor that
    // replaces this one ('\0' when the read yields nothing); 0 or errno.
    int reopen(char *first);
    char first() const { return first_; }
    const std::string &path() const { return path_; }

private:
    void close();
    int fd_ = -1;
    char first_ = '\0';
    std::string path_;
};

// The first byte of a flag through a descriptor of its own ('\0' when
// nothing can be read).
char readFirstByte(const std::string &path);

// "sysfs", "debugfs", "fuse", "tmpfs", ... for the file system that holds
// @p path; empty when unknown.
std::string fileSystemName(const std::string &path);

}  // namespace wlcctl::conformance
