// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "setup/attribute_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/log.h"

namespace wlc {

namespace {

// The longest fopen mode the library passes ("rb+" and the like).
constexpr size_t kMaxModeLength = 3;

}  // namespace

const char *displayPath(const char *path) {
    return path != nullptr ? path : "(no path: initWlcProto has not run)";
}

bool attributeExists(const char *path) { return path != nullptr && access(path, F_OK) == 0; }

void logRefusedStore(const char *path, int error) {
    WLC_LOGE("Failed to write %s, err %d: %s\n", displayPath(path), error, strerror(error));
}

// Every failure leaves file_ null with the reason in errno. Callers test isOpen() first, because
// the read and buffering methods hand file_ to the C library unchecked.
AttributeStream::AttributeStream(const char *path, const char *mode) : file_(nullptr) {
    if (path == nullptr) {
        errno = ENOENT;
        return;
    }
    // Close-on-exec: a child the service starts while a request is under
    // way must not inherit the attribute.
    char cloexecMode[kMaxModeLength + 2];
    // The buffer takes 3 mode characters, the 'e' and the NUL: "rb+" becomes "rb+e", 4 characters,
    // and fits. A 4-character mode would need 5 and is refused, not cut.
    if (snprintf(cloexecMode, sizeof cloexecMode, "%se", mode) >= static_cast<int>(sizeof cloexecMode)) {
        errno = EINVAL;
        return;
    }
    file_ = fopen(path, cloexecMode);
    // setvbuf has to precede any other operation on the stream, so the buffer is set right after
    // opening. Streams that can write are left alone here for setUnbuffered() or
    // setFullyBuffered().
    if (file_ != nullptr && mode[0] == 'r' && strchr(mode, '+') == nullptr) {
        setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    }
}

// Runs while buffer_ still exists, which the final flush inside fclose depends on.
AttributeStream::~AttributeStream() { close(); }

void AttributeStream::setUnbuffered() { setvbuf(file_, nullptr, _IONBF, 0); }

void AttributeStream::setFullyBuffered() { setvbuf(file_, buffer_, _IOFBF, sizeof buffer_); }

bool AttributeStream::readLine(LineBuffer &line) {
    // Leaves an empty string in line when fgets finds nothing to read.
    memset(line, 0, sizeof line);
    return fgets(line, sizeof line, file_) != nullptr;
}

int AttributeStream::readChar() { return fgetc(file_); }

int AttributeStream::close() {
    if (file_ == nullptr) return 0;
    int result = fclose(file_);
    // Cleared even when fclose fails, because the stream is gone either way and must not be closed
    // again.
    file_ = nullptr;
    return result;
}

// The write's errno is saved first, as closing may overwrite it. The stream is closed even after a
// failed write.
bool AttributeStream::closeStore(bool written, int *error) {
    *error = written ? 0 : errno;
    bool closed = close() == 0;
    // Recorded only if the write succeeded, so an earlier error is not replaced by a later one.
    if (!closed && written) *error = errno;
    return written && closed;
}

FlagDescriptor::~FlagDescriptor() { close(); }

bool FlagDescriptor::open(const char *path) {
    // Lets one object be reopened without leaking its old descriptor; a null path therefore also
    // leaves it closed.
    close();
    if (path == nullptr) {
        errno = ENOENT;
        return false;
    }
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

void FlagDescriptor::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Prevents a second close from hitting a descriptor number that has since been reused.
        fd_ = -1;
    }
}

void FlagDescriptor::readByte(char *value) {
    char byte;
    ssize_t got;
    // A signal can interrupt the read before it delivers anything, so that case is tried again.
    do {
        got = read(fd_, &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1) *value = byte;
}

}  // namespace wlc
