// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "open_watch.h"

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/isolation.h"

namespace wlctest {
namespace {

// SYS_open is guarded because some architectures, arm64 among them, have no such call. Any other
// way to get a descriptor, such as dup or openat2, does not count as an open here.
bool opens(unsigned long long number) {
#ifdef SYS_open
    if (number == SYS_open) return true;
#endif
    return number == SYS_openat;
}

// readlink() adds no terminator, so the string is built from the count it returns. A failure gives
// an empty string, which never equals the absolute path from realpath().
std::string descriptorTarget(pid_t pid, long fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

void runWithActionAfterOpen(const std::string &attrPath, const std::function<void()> &body,
                            const std::function<void()> &afterOpen) {
    // The links under /proc/PID/fd show resolved paths, so a path that goes through symlinks has
    // to be resolved before it can match. The attribute must therefore exist before the body runs.
    char real[PATH_MAX];
    ASSERT_NE(realpath(attrPath.c_str(), real), nullptr) << attrPath;
    // Output still buffered at the fork would be copied into the child and printed twice.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
        // Stopping here lets the parent set its trace options before the body makes its first
        // system call.
        raise(SIGSTOP);
        {
            // The inner scope ends the leak check before HasFailure() is read, so a failure
            // reported by its destructor still reaches the exit status.
            DescriptorLeakCheck leaks;
            body();
        }
        fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the child did not stop for tracing";
    // PTRACE_O_TRACESYSGOOD marks system call stops as SIGTRAP | 0x80 (5 | 128 = 133), which tells
    // them from a real SIGTRAP. PTRACE_O_EXITKILL keeps a stopped child from outliving this
    // process.
    ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
    bool acted = false;
    unsigned long long lastCall = ~0ull;
    int signal = 0;
    for (;;) {
        // Once the action ran, the child runs untraced to its end.
        long request = acted ? PTRACE_CONT : PTRACE_SYSCALL;
        ASSERT_EQ(ptrace(static_cast<__ptrace_request>(request), child, nullptr, signal), 0)
            << strerror(errno);
        signal = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // the child's own signal: pass it on
            continue;
        }
        __ptrace_syscall_info info{};
        ASSERT_GT(ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info), 0);
        // The exit record carries the result but not the call number, so the number is kept from
        // the entry stop before it.
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            lastCall = info.entry.nr;
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && opens(lastCall) && !info.exit.is_error &&
                   descriptorTarget(child, info.exit.rval) == real) {
            // The descriptor exists by now, but the child has not yet returned from the call to
            // use it.
            afterOpen();
            acted = true;
        }
    }
    ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the case failed in its child process (see above)";
    EXPECT_TRUE(acted) << "the call never opened " << attrPath;
}

}  // namespace wlctest
