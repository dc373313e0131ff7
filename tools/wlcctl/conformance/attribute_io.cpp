// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "attribute_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wlcctl::conformance {

// Reads, writes and polls attribute files with direct system calls and hands back the errno of
// what failed, 0 for success, which describeErrno() and unreachable() turn into words. The read
// and write helpers open a descriptor for each call, while FlagWatch keeps one between calls so
// that poll() has something to watch. Its open() or openFresh() comes before wait(), and reopen()
// relies on the path they stored. The time left is cut off at 0, because poll() takes a negative
// timeout as no limit at all.
int Deadline::remainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string formatMs(double milliseconds) {
    char text[32];
    // The format is chosen before rounding, so 99.96 prints as "100.0 ms" but 100 as "100 ms".
    std::snprintf(text, sizeof text, milliseconds < 100 ? "%.1f ms" : "%.0f ms", milliseconds);
    return text;
}

std::string quoteText(const std::string &bytes) {
    std::string out = "\"";
    // Unsigned, so that byte 0xff is escaped as \xff; a negative char would be widened to an int
    // that %02x prints with eight digits.
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        }
    }
    return out + "\"";
}

std::string errnoName(int error) {
    switch (error) {
    case EPERM: return "EPERM";
    case ENOENT: return "ENOENT";
    case EIO: return "EIO";
    case ENXIO: return "ENXIO";
    case EAGAIN: return "EAGAIN";
    case EACCES: return "EACCES";
    case EBUSY: return "EBUSY";
    case ENODEV: return "ENODEV";
    case ENOTDIR: return "ENOTDIR";
    case EISDIR: return "EISDIR";
    case EINVAL: return "EINVAL";
    case ENOSPC: return "ENOSPC";
    case EROFS: return "EROFS";
    case EOPNOTSUPP: return "EOPNOTSUPP";
    case ETIMEDOUT: return "ETIMEDOUT";
    case EINTR: return "EINTR";
    case ENOSYS: return "ENOSYS";
    case ELOOP: return "ELOOP";
    case ENAMETOOLONG: return "ENAMETOOLONG";
    default: return std::to_string(error);
    }
}

std::string describeErrno(int error) {
    return std::string(std::strerror(error)) + " (" + errnoName(error) + ")";
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

int reachError(const std::string &path) { return access(path.c_str(), F_OK) == 0 ? 0 : errno; }

std::string unreachable(int error) {
    return error == ENOENT ? "is missing" : "cannot be reached: " + describeErrno(error);
}

ReadResult readAttribute(const std::string &path) {
    ReadResult result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    char buffer[4096];
    // One read() may return less than the file holds, so this goes on to end of file or 4096 bytes
    // in all: after 4000 bytes the next call asks for 96. An error part way keeps the text read
    // before it.
    while (result.text.size() < sizeof buffer) {
        const ssize_t n = read(fd, buffer, sizeof buffer - result.text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            break;
        }
        if (n == 0) break;
        result.text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return result;
}

int tryOpen(const std::string &path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int writeAttribute(const std::string &path, const std::string &text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return errno;
    ssize_t n;
    do {
        n = write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    // A short write is not continued, since the driver would take the rest as a separate write.
    // The result is worked out before close(), which may change errno.
    const int error = n < 0 ? errno : (static_cast<size_t>(n) == text.size() ? 0 : EIO);
    ::close(fd);
    return error;
}

FlagWatch::~FlagWatch() { close(); }

void FlagWatch::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The path is stored even when the open fails, so reopen() can try again. fd_ is then -1, an entry
// poll() ignores, and wait() just runs to its timeout.
int FlagWatch::openFresh(const std::string &path) {
    close();
    path_ = path;
    first_ = '\0';
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ < 0 ? errno : 0;
}

int FlagWatch::open(const std::string &path) {
    const int error = openFresh(path);
    if (error != 0) return error;
    char byte = '\0';
    // An empty or failed read leaves first_ at '\0' and still counts as success; callers tell by
    // first().
    if (read(fd_, &byte, 1) == 1) first_ = byte;
    return 0;
}

int FlagWatch::wait(int milliseconds, short *revents) {
    // POLLIN is not asked for: a sysfs attribute counts as readable all the time, so the wait
    // would end at once.
    struct pollfd entry = {fd_, POLLPRI | POLLERR, 0};
    int n;
    do {
        n = poll(&entry, 1, milliseconds);
    } while (n < 0 && errno == EINTR);
    if (revents != nullptr) *revents = entry.revents;
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

// first is written on failure too, as '\0', because openFresh() clears first_ before it opens.
int FlagWatch::reopen(char *first) {
    const int error = open(path_);
    *first = first_;
    return error;
}

char readFirstByte(const std::string &path) {
    const ReadResult result = readAttribute(path);
    return result.error == 0 && !result.text.empty() ? result.text[0] : '\0';
}

std::string fileSystemName(const std::string &path) {
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0) return "";
    // The type of f_type differs between platforms. The f2fs number has bit 31 set, so in a signed
    // 32-bit field it would be negative; the cast makes it match.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x62656572UL: return "sysfs";
    case 0x64626720UL: return "debugfs";
    case 0x74726163UL: return "tracefs";
    case 0x65735546UL: return "fuse";
    case 0x01021994UL: return "tmpfs";
    case 0xEF53UL: return "ext4";
    case 0xF2F52010UL: return "f2fs";
    case 0x9FA0UL: return "proc";
    default: return "";
    }
}

}  // namespace wlcctl::conformance
