// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "timeline_runner.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace wlctimelinetest {

// Runs the timeline program on a given input and finds host programs for the tests. The input goes
// through a temporary file, which must stay until the run returns and is then removed; if it
// cannot be created, a default result comes back and nothing is run.
wlcctltest::ToolResult runTimeline(const std::vector<std::string> &args, const std::string &input) {
    char path[] = "/tmp/wlc-timeline-input-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    // The unnamed stream closes at the end of this statement, so the input is written out before
    // the child opens it.
    std::ofstream(path, std::ios::binary) << input;
    wlcctltest::RunOptions options;
    options.program = WLCCTL_TIMELINE_BINARY;
    options.stdinPath = path;
    wlcctltest::ToolResult result = wlcctltest::runTool(args, 60000, options);
    unlink(path);
    return result;
}

std::string findProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // An empty PATH entry is skipped, not taken as the current directory.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace wlctimelinetest
