// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "wait_watch.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace wlctest {
namespace {

// The file begins with the call number while the thread is blocked in a call. For a running thread
// it holds the word "running", so reading a number fails and the answer is no.
bool inPoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// Descriptors belong to the whole process, so this cannot tell which thread opened the flag.
bool flagOpen(const std::string &realFlag) {
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[PATH_MAX];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == realFlag) found = true;
    }
    closedir(dir);
    return found;
}

}  // namespace

pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool waitUntilPolling(pid_t tid, const std::string &flagPath, int limitMs) {
    char real[PATH_MAX];
    // Descriptor links show resolved paths. A flag that does not exist ends the wait at once, not
    // after the limit.
    if (realpath(flagPath.c_str(), real) == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // No event announces that a thread went to sleep: look every millisecond.
    while (std::chrono::steady_clock::now() < deadline) {
        // Being in poll is not enough, since the thread could be sleeping on some other
        // descriptor; the open flag ties the sleep to the wait meant here.
        if (inPoll(tid) && flagOpen(real)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace wlctest
