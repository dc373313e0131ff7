// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "tool_runner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef WLCCTL_BINARY
#define WLCCTL_BINARY "wlcctl"
#endif

namespace wlcctltest {

namespace {

// The monotonic clock keeps deadlines right when the wall clock is set.
long long nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Reads what is available on @p fd into @p buffer; closes it at end of file.
void drain(int *fd, std::string *buffer) {
    // Does one read per call, so a caller polls first to avoid blocking. After EINTR or EAGAIN the
    // descriptor stays open for a later try; the -1 stored on closing tells the other methods that
    // the stream has ended.
    char chunk[4096];
    ssize_t n = read(*fd, chunk, sizeof chunk);
    if (n > 0) {
        buffer->append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(*fd);
        *fd = -1;
    }
}

}  // namespace

std::string wlcctlPath() { return WLCCTL_BINARY; }

// In a cross build the test itself runs under an emulator, and the kernel
// cannot start the target's binary without it either: its words, split at
// spaces.
std::vector<std::string> targetEmulator() {
    std::vector<std::string> words;
#ifdef WLC_TARGET_EMULATOR
    const std::string emulator = WLC_TARGET_EMULATOR;
    size_t start = 0;
    while (start < emulator.size()) {
        size_t end = emulator.find(' ', start);
        if (end == std::string::npos) end = emulator.size();
        // An empty word between two spaces is dropped: "a  b" gives "a" at 0 to 1, nothing at 2 to
        // 2, then "b" at 3 to 4.
        if (end > start) words.push_back(emulator.substr(start, end - start));
        start = end + 1;
    }
#endif
    return words;
}

namespace {

// The command line that runs a tool: the target's binaries go through the
// emulator of a cross build; a program built for the host does not.
std::vector<std::string> toolCommand(const RunOptions &options) {
    std::vector<std::string> argv;
    if (!options.hostProgram) argv = targetEmulator();
    argv.push_back(options.program.empty() ? wlcctlPath() : options.program);
    return argv;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string> &args, const RunOptions &options) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe ends out of the executed program, while the copies made by dup2
    // lack the flag and stay open. On an early return pid_ is still -1, so wait() has nothing to
    // read or reap.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    int gone[2] = {-1, -1};  // StdoutTo::ReaderGone: a pipe without a reader
    if (options.stdoutTo == StdoutTo::ReaderGone) {
        if (pipe2(gone, O_CLOEXEC) != 0) return;
        close(gone[0]);
    }
    std::vector<std::string> argv = toolCommand(options);
    argv.insert(argv.end(), args.begin(), args.end());
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(err[1], STDERR_FILENO);
        // Except for Captured, no copy of out[1] outlives the exec, so the parent reads end of
        // file and out stays empty.
        switch (options.stdoutTo) {
        case StdoutTo::Captured: dup2(out[1], STDOUT_FILENO); break;
        case StdoutTo::Closed: close(STDOUT_FILENO); break;
        case StdoutTo::ReaderGone:
            signal(SIGPIPE, SIG_IGN);  // kept across exec
            dup2(gone[1], STDOUT_FILENO);
            break;
        case StdoutTo::File: {
            const int flags = O_WRONLY | O_CREAT | (options.appendToFile ? O_APPEND : O_TRUNC);
            const int file = open(options.stdoutPath.c_str(), flags, 0644);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(126);
            if (options.fileSizeLimit > 0) {
                // By default this signal would end the child at the limit instead of letting the
                // write fail.
                signal(SIGXFSZ, SIG_IGN);
                const struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                             static_cast<rlim_t>(options.fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            break;
        }
        }
        int in = open(options.stdinPath.c_str(), O_RDONLY);
        if (in >= 0) dup2(in, STDIN_FILENO);
        std::vector<char *> cargv;
        // The pointers refer into argv's strings, which must stay unchanged until the exec.
        for (std::string &a : argv)
            cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        // Reached only when execv fails; stderr is already the pipe, so the message lands in the
        // result's err.
        dprintf(STDERR_FILENO, "exec %s: %s\n", cargv[0], strerror(errno));
        _exit(127);
    }
    // While the parent held a write end, its reads would never reach end of file and wait() would
    // run into its guard.
    close(out[1]);
    close(err[1]);
    if (gone[1] >= 0) close(gone[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

ToolProcess::~ToolProcess() {
    // With no time allowed, a child whose pipes are still open is killed at once and then reaped.
    // After an explicit wait() pid_ is -1 and this is skipped.
    if (pid_ > 0) wait(0);
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

// Waits at most @p timeoutMs for output on either pipe; false when both are
// closed or nothing came.
bool ToolProcess::fill(int timeoutMs) {
    // poll ignores negative descriptors, so a closed stream needs no special case. A hang-up may
    // come without POLLIN, hence the tests below for any event.
    struct pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    int n = poll(fds, 2, timeoutMs);
    if (n <= 0) return false;
    if (outFd_ >= 0 && fds[0].revents != 0) drain(&outFd_, &outBuffer_);
    if (errFd_ >= 0 && fds[1].revents != 0) drain(&errFd_, &errBuffer_);
    return true;
}

bool ToolProcess::readLine(std::string *line, int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        // Buffered lines are served before the deadline or a closed pipe is looked at. With "a\nb"
        // the call returns "a" and leaves "b", which without a line end comes out only through
        // wait().
        size_t end = outBuffer_.find('\n');
        if (end != std::string::npos) {
            *line = outBuffer_.substr(0, end);
            outBuffer_.erase(0, end + 1);
            return true;
        }
        long long left = deadline - nowMs();
        if (left <= 0 || outFd_ < 0) return false;
        // This drains stderr too, so a child that writes much there does not stall while the test
        // waits for a line.
        fill(static_cast<int>(left));
    }
}

void ToolProcess::sendSignal(int signal) const {
    // The check matters after reaping: kill with -1 would signal every process the test may
    // signal.
    if (pid_ > 0) kill(pid_, signal);
}

void ToolProcess::closeOutput() {
    if (outFd_ >= 0) close(outFd_);
    outFd_ = -1;
}

ToolResult ToolProcess::wait(int guardMs) {
    ToolResult result;
    long long deadline = nowMs() + guardMs;
    bool killed = false;
    // Both pipes are emptied before waitpid, since a child blocked on a full pipe would never
    // exit.
    while (outFd_ >= 0 || errFd_ >= 0) {
        long long left = deadline - nowMs();
        if (left <= 0) {
            // A second expiry gives up on the pipes, which a descendant of the killed child may
            // still hold open.
            if (killed) break;
            if (pid_ > 0) kill(pid_, SIGKILL);
            killed = true;
            deadline = nowMs() + 5000;  // the pipes close once it is gone
            left = 5000;
        }
        fill(static_cast<int>(left));
    }
    int status = 0;
    // waitpid stands before the killed test so that a killed child is reaped as well; its status
    // is then ignored, leaving exitCode -1 and signal 0.
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && !killed) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    pid_ = -1;
    // Lines already taken by readLine are no longer in the buffer, so out holds only the rest.
    result.out = outBuffer_;
    result.err = errBuffer_;
    return result;
}

ToolResult runTool(const std::vector<std::string> &args, int guardMs, const RunOptions &options) {
    ToolProcess process(args, options);
    return process.wait(guardMs);
}

}  // namespace wlcctltest
