// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "capture_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace capture {

CaptureFile::~CaptureFile() { close(); }

namespace {

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A pipe or a FIFO can be read only once: its whole content goes into an
// anonymous memory file, which can be read again (and so takes the
// capture's length in memory, as a capture read at once does). Returns the
// copy's descriptor, or -1 with errno set.
int copyToMemoryFile(int fd) {
    const int copy = memfd_create("capture", MFD_CLOEXEC);
    if (copy < 0) return -1;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && lseek(copy, 0, SEEK_SET) == 0) return copy;
        if (n <= 0 || !writeAll(copy, buf, static_cast<size_t>(n))) break;
    }
    const int saved = errno;
    ::close(copy);
    errno = saved;
    return -1;
}

}  // namespace

bool CaptureFile::open(const std::string &path, std::string *error, Pipes pipes) {
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && pipes == Pipes::Rereadable && lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE) {
        const int copy = copyToMemoryFile(fd);
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = copy;
    }
    if (fd < 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

bool CaptureFile::pull(CaptureReader *reader, std::string *error) {
    if (fd_ < 0) return false;
    char buf[65536];
    ssize_t n;
    do {
        n = read(fd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *error = path_ + ": " + strerror(errno);
        return false;
    }
    if (n == 0) {
        if (!pending_.empty()) reader->line(std::move(pending_));
        pending_.clear();
        reader->finish();
        return false;
    }
    const char *p = buf, *end = buf + n;
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!nl) {
            pending_.append(p, end);
            break;
        }
        pending_.append(p, nl);
        reader->line(std::move(pending_));
        pending_.clear();
        p = nl + 1;
    }
    return true;
}

bool CaptureFile::rewind(std::string *error) {
    pending_.clear();
    if (lseek(fd_, 0, SEEK_SET) < 0) {
        *error = path_ + ": " + strerror(errno);
        return false;
    }
    return true;
}

void CaptureFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

}  // namespace capture
