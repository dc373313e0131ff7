// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// A report file written whole or not at all: a reader never finds it cut
// off, however the command that writes it ends.
#pragma once

#include <string>

namespace wlcctl {

class ReportFile {
public:
    // Makes sure @p path can be written. A regular file (or a new one) is
    // written to a temporary file beside it, renamed over @p path by
    // commit(); anything else (a pipe, /dev/stdout) is written in place.
    // False, with errno set, when it cannot be.
    bool open(const std::string &path);
    // Writes @p text and puts it in place; false when it could not be.
    bool commit(const std::string &text);
    ~ReportFile();

    ReportFile() = default;
    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;

private:
    std::string path_;       // where the report goes (a link's target)
    std::string temporary_;  // empty when written in place
    int fd_ = -1;
};

}  // namespace wlcctl
