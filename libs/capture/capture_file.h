// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// A capture file read on demand: each pull() reads the next block of the
// file and hands its complete lines to a CaptureReader, so that a caller
// that plays a capture can read it as far as it needs and no further.
#ifndef WLC_CAPTURE_FILE_H
#define WLC_CAPTURE_FILE_H

#include <string>

#include "capture_log.h"

namespace capture {

class CaptureFile {
public:
    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;

    // How a pipe or FIFO (`/dev/stdin`, `<(...)`) is opened: read once as
    // it comes, or read whole into memory first, so that rewind() works as
    // for a file.
    enum class Pipes { ReadOnce, Rereadable };
    // false with `error` set ("PATH: reason") when the file cannot be opened.
    bool open(const std::string &path, std::string *error, Pipes pipes = Pipes::ReadOnce);
    // Hands the lines of the next block to `reader`. At the end of the file
    // it hands on the last unterminated line, finishes the reader and
    // returns false; also false, with `error` set, when a read fails.
    bool pull(CaptureReader *reader, std::string *error);
    // Back to the start of the file, for another reader.
    bool rewind(std::string *error);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
    std::string pending_;  // the start of a line whose end has not been read yet
};

}  // namespace capture

#endif
