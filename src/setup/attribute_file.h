// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// All access to driver attributes goes through here, so each operation reads
// as the protocol step it is and every descriptor and stream is closed on
// every path by its owner's destructor.
//
// sysfs facts the callers rely on: one write() is one store in the driver;
// a read at offset 0 re-runs the driver's show, so a fresh open sees the
// current value.

#include <cstddef>
#include <cstdio>

namespace wlc {

// Text attributes are read one line at a time into a zeroed buffer of this
// size, so at most 19 characters count.
constexpr size_t kLineBufferSize = 20;
using LineBuffer = char[kLineBufferSize];

// For log lines: an attribute whose path was never built shows as "(no path:
// initWlcProto has not run)", so a caller that skipped set-up reads why.
const char *displayPath(const char *path);

// True when something exists at @p path (access F_OK); false for no path.
bool attributeExists(const char *path);

// Logs a store that the driver refused: "Failed to write <path>, err <n>:
// <text>".
void logRefusedStore(const char *path, int error);

// Each stream's own buffer, one page (what sysfs reports as st_blksize). A
// read stream asks the driver for as much per read as the C library's own
// buffer would, without the heap buffer and the fstat that size it; a fully
// buffered write stream hands any packet the library sends (at most
// WLC_BUFFER_SIZE bytes) to the driver in one write.
constexpr size_t kStreamBufferSize = 4096;

// A buffered stream on one attribute, closed when the owner goes away.
class AttributeStream {
public:
    // Opens @p path with fopen @p mode (at most 3 characters), close-on-exec;
    // a read-only stream is given the owner's buffer. A path that was never
    // built fails as a missing file does, with errno ENOENT.
    AttributeStream(const char *path, const char *mode);
    ~AttributeStream();
    AttributeStream(const AttributeStream &) = delete;
    AttributeStream &operator=(const AttributeStream &) = delete;

    bool isOpen() const { return file_ != nullptr; }
    FILE *get() const { return file_; }

    // Short control values must reach the driver in one write call. For
    // write streams only (a read stream has its buffer already).
    void setUnbuffered();
    // Full buffering in the owner's buffer, so a whole packet leaves in one
    // write when the stream is closed. For write streams only.
    void setFullyBuffered();

    // Reads the next line (at most kLineBufferSize - 1 characters) into the
    // zeroed @p line. False at end of file or on a read error.
    bool readLine(LineBuffer &line);
    // Next character, or EOF.
    int readChar();

    // Closes now; 0 on success, EOF when the final flush or the close failed
    // (errno tells why). Closing twice is harmless.
    int close();

    // Closes a stream that was written to and tells whether the driver took
    // the store. @p written is the outcome of the write call itself (clear
    // errno before it). A buffered stream reaches the driver only when it is
    // flushed on close, so a refusal may show there instead. On false,
    // @p error holds the error number of the first step that failed.
    bool closeStore(bool written, int *error);

private:
    FILE *file_;
    char buffer_[kStreamBufferSize];
};

// A plain read-only descriptor on a done flag, for poll().
class FlagDescriptor {
public:
    FlagDescriptor() = default;
    ~FlagDescriptor();
    FlagDescriptor(const FlagDescriptor &) = delete;
    FlagDescriptor &operator=(const FlagDescriptor &) = delete;

    // Closes any descriptor held, then opens @p path O_RDONLY, close-on-exec.
    bool open(const char *path);
    void close();
    int fd() const { return fd_; }
    // Reads one byte into @p value; @p value is left as it was when the
    // read yields nothing.
    void readByte(char *value);

private:
    int fd_ = -1;
};

}  // namespace wlc
