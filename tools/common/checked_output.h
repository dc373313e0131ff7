// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Standard output as the tools write it: std::cout goes through one buffer
// that writes to file descriptor 1 itself and keeps the first error, so that
// output that could not be written (a full disk, /dev/full, a closed stdout,
// a pipe whose reader is gone while SIGPIPE is ignored) is known when the
// tool ends, and the tool exits with kExitIoError instead of success.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

namespace wlcoutput {

// Exit code for output that could not be written: EX_IOERR.
constexpr int kExitIoError = 74;

// Keeps file descriptors 0, 1 and 2 taken. One that is closed is opened on
// /dev/null the wrong way round (stdin for writing, stdout and stderr for
// reading): writes to a closed stdout then fail with EBADF, as they would,
// instead of going into the next file the tool (or the library) opens.
inline void reserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

class CheckedOutput : public std::streambuf {
public:
    explicit CheckedOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    CheckedOutput(const CheckedOutput &) = delete;
    CheckedOutput &operator=(const CheckedOutput &) = delete;

    // A whole document is promised: when not all of it can be written to a
    // regular file, the file is cut back to the length it had before, so
    // that nothing half-written is left that looks like the document.
    void promiseWholeFile() {
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
        const int flags = fcntl(fd_, F_GETFL);
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        // Appended output starts at the end, whatever the offset says now.
        startLength_ = (flags >= 0 && (flags & O_APPEND) != 0) || at < 0 ? st.st_size : at;
        wholeFile_ = true;
    }

    // Writes what is buffered and closes the descriptor. Returns the errno
    // of the first failed write (or of the close), 0 when every byte was
    // written.
    int finish() {
        drain();
        if (!closed_) {
            closed_ = true;
            if (error_ != 0 && wholeFile_) {
                // Should the cut fail too, the message still says the
                // output is not whole.
                const int cut = ftruncate(fd_, startLength_);
                static_cast<void>(cut);
            }
            if (close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
        }
        return error_;
    }

    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char *data, std::streamsize count) override {
        if (error_ != 0) return 0;
        if (count <= epptr() - pptr()) {
            std::memcpy(pptr(), data, static_cast<size_t>(count));
            pbump(static_cast<int>(count));
            return count;
        }
        if (!drain() || !writeAll(data, static_cast<size_t>(count))) return 0;
        return count;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const size_t pending = static_cast<size_t>(pptr() - pbase());
        setp(buffer_, buffer_ + sizeof buffer_);
        return writeAll(buffer_, pending);
    }

    bool writeAll(const char *data, size_t count) {
        if (error_ != 0 || closed_) return error_ == 0 && count == 0;
        while (count > 0) {
            const ssize_t n = write(fd_, data, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                return false;
            }
            data += n;
            count -= static_cast<size_t>(n);
        }
        return true;
    }

    int fd_;
    int error_ = 0;
    bool closed_ = false;
    bool wholeFile_ = false;
    off_t startLength_ = 0;
    char buffer_[1 << 16];
};

// std::cout through a CheckedOutput for the life of the object. The tool
// makes one at the start of main() and ends with finish().
class StandardOutput {
public:
    StandardOutput() : buffer_(STDOUT_FILENO) {
        reserveStandardDescriptors();
        previous_ = std::cout.rdbuf(&buffer_);
    }
    ~StandardOutput() {
        buffer_.finish();
        std::cout.rdbuf(previous_);
    }
    StandardOutput(const StandardOutput &) = delete;
    StandardOutput &operator=(const StandardOutput &) = delete;

    void promiseWholeFile() { buffer_.promiseWholeFile(); }
    // True while every byte so far was written.
    bool good() const { return buffer_.error() == 0; }

    // Writes the rest and closes stdout. With output that could not be
    // written: "TOOL: cannot write the output: REASON" on stderr and
    // kExitIoError, whatever @p code was (what the code is about did not
    // reach the reader). Otherwise @p code.
    int finish(const char *tool, int code) {
        std::cout.flush();
        const int error = buffer_.finish();
        if (error == 0) return code;
        std::cerr << tool << ": cannot write the output: " << std::strerror(error) << std::endl;
        return kExitIoError;
    }

private:
    CheckedOutput buffer_;
    std::streambuf *previous_ = nullptr;
};

}  // namespace wlcoutput
