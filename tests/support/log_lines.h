// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Log lines as the tests compare them.

#include <string>
#include <vector>

namespace wlctest {

// The exact text that a list of log lines makes: every line ends with its
// own newline, so a message that lost its line end does not compare equal.
inline std::string logText(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// The lines at info priority or above ("I/", "W/", "E/", "F/"), in order:
// what a case pins down exactly, whatever debug lines come between.
inline std::vector<std::string> noticeLines(const std::vector<std::string> &lines) {
    std::vector<std::string> notices;
    for (const std::string &line : lines) {
        if (line.size() >= 2 && line[1] == '/' && std::string("IWEF").find(line[0]) != std::string::npos) {
            notices.push_back(line);
        }
    }
    return notices;
}

}  // namespace wlctest
