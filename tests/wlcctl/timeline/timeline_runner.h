#pragma once

// Runs the wlcctl-timeline binary with its stdin from a string and its
// stdout and stderr captured.

#include <string>
#include <vector>

namespace wlctimelinetest {

struct RunResult {
    int exitCode = -1;  // -1: killed by a signal
    std::string out;
    std::string err;
};

RunResult runTimeline(const std::vector<std::string> &args, const std::string &input = "");

}  // namespace wlctimelinetest
