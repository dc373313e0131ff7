#pragma once

// The exact text that a list of log lines makes: every line ends with its
// own newline, so a message that lost its line end does not compare equal.

#include <string>
#include <vector>

namespace wlctest {

inline std::string logText(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

}  // namespace wlctest
