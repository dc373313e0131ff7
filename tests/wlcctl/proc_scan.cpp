// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "proc_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wlcctltest {

// Answers questions about live processes from /proc, as a snapshot that may be out of date on
// return. childrenOf reads the parent from the stat line of each numbered entry, and
// hasDescriptorOn compares the link targets under a process's fd directory with a path. Failing to
// open a directory gives an empty or false answer, not an error.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent *entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        // atoi gives 0 for names that are no number, such as "self".
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "PID (NAME) STATE PPID ...": the name may hold spaces and ')'.
        const size_t close = line.rfind(')');
        // Also skips a process that ended after it was listed, whose line is empty.
        if (close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) children.push_back(pid);
    }
    closedir(proc);
    return children;
}

bool hasDescriptorOn(pid_t pid, const std::string &path) {
    DIR *fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (fds == nullptr) return false;
    bool found = false;
    while (const dirent *entry = readdir(fds)) {
        char target[4096];
        const ssize_t n = readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
        // readlinkat adds no terminating null, so the length comes from n.
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) found = true;
    }
    closedir(fds);
    return found;
}

}  // namespace wlcctltest
