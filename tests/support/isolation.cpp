// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/isolation.h"

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wlctest {

void runInFreshProcess(const std::function<void()> &body) {
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        {
            // Every case run this way also shows that it left no
            // descriptor open, on its failure paths too.
            DescriptorLeakCheck leaks;
            body();
        }
        fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the case failed in its child process (see above)";
}

std::set<int> openDescriptors() {
    std::set<int> result;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) return result;
    int own = dirfd(dir);
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = atoi(entry->d_name);
        if (fd != own) result.insert(fd);
    }
    closedir(dir);
    return result;
}

DescriptorLeakCheck::DescriptorLeakCheck() : before_(openDescriptors()) {}

DescriptorLeakCheck::~DescriptorLeakCheck() {
    std::set<int> after = openDescriptors();
    for (int fd : after) {
        if (before_.count(fd) == 0) {
            char target[256] = {};
            std::string link = "/proc/self/fd/" + std::to_string(fd);
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            ADD_FAILURE() << "descriptor " << fd << " left open: " << (n > 0 ? target : "?");
        }
    }
}

}  // namespace wlctest
