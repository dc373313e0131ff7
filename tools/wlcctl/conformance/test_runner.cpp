// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "test_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace wlcctl::conformance {
namespace {

// How long past its time a test's process may take to hand back its result
// before it is taken as stuck.
constexpr int kKillGraceMs = 1000;
// How long a killed process is waited for (one stuck in the kernel may
// not go at once; it is then left behind).
constexpr int kReapMs = 1000;

void writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void runChild(const CheckContext &context, const char *name, CheckFunction check, int out) {
    TestResult result;
    result.name = name;
    const Clock::time_point start = Clock::now();
    const Deadline deadline(context.timeoutMs);
    try {
        check(context, deadline, &result);
    } catch (const std::exception &e) {
        result.fail(std::string("the test failed: ") + e.what());
    }
    result.seconds = millisecondsSince(start) / 1000;
    // CBOR, not JSON text: it carries the diagnostics' bytes as they are,
    // also those that are not UTF-8 (a directory's name), for the writers
    // to escape.
    const std::vector<uint8_t> bytes = Json::to_cbor(toJson(result));
    writeAll(out, std::string(bytes.begin(), bytes.end()));
    close(out);
    _exit(0);
}

// Waits up to kReapMs for the killed child @p pid; false when it is still
// there (stuck in the kernel: SIGKILL takes effect only when it leaves).
bool reap(pid_t pid) {
    for (int waited = 0; waited < kReapMs; waited += 10) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        usleep(10000);
    }
    return false;
}

// The state letter and the kernel function a process waits in, from /proc
// ("D in fuse_request_wait"); empty when it cannot be read.
std::string processState(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string state;
    if (FILE *stat = std::fopen((dir + "/stat").c_str(), "r")) {
        char line[512] = {};
        if (std::fgets(line, sizeof line, stat) != nullptr) {
            // "PID (COMM) S ...": COMM may hold spaces and parentheses.
            const char *close = std::strrchr(line, ')');
            if (close != nullptr && close[1] == ' ' && close[2] != '\0') state = std::string(1, close[2]);
        }
        std::fclose(stat);
    }
    if (FILE *wchan = std::fopen((dir + "/wchan").c_str(), "r")) {
        char function[128] = {};
        if (std::fgets(function, sizeof function, wchan) != nullptr && function[0] != '\0' &&
            std::strcmp(function, "0") != 0) {
            state += std::string(state.empty() ? "" : " ") + "in " + function;
        }
        std::fclose(wchan);
    }
    return state;
}

// Copies what is waiting on the child's stderr pipe @p fd to stderr; at its
// end closes it (and sets it to -1). True when something was copied, false
// at the end.
bool forward(int *fd) {
    char buffer[4096];
    ssize_t n;
    do {
        n = read(*fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        close(*fd);
        *fd = -1;
        return false;
    }
    for (ssize_t done = 0; done < n;) {
        const ssize_t written = write(STDERR_FILENO, buffer + done, static_cast<size_t>(n - done));
        if (written <= 0 && errno != EINTR) break;
        if (written > 0) done += written;
    }
    return true;
}

// Kills the test's process and reaps it; one that does not go is named in
// @p result.
void killChild(pid_t pid, TestResult *result) {
    kill(pid, SIGKILL);
    if (reap(pid)) return;
    const std::string state = processState(pid);
    result->note("the test's process " + std::to_string(pid) +
                 " could not be killed: it is stuck in the kernel" +
                 (state.empty() ? "" : " (state " + state + ")") +
                 " in an attribute access of the driver, and stays until the driver returns; it holds "
                 "no lock");
}

}  // namespace

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "signal " + std::to_string(signal);
    }
}

TestRunner::TestRunner(int lockDescriptor) : lockDescriptor_(lockDescriptor) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigset_t held = stop;
    sigaddset(&held, SIGPIPE);
    sigprocmask(SIG_BLOCK, &held, &previousMask_);
    signalFd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
}

TestRunner::~TestRunner() {
    if (signalFd_ >= 0) close(signalFd_);
    std::cout.flush();
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool TestRunner::takeSignal(int timeoutMs) {
    if (signalFd_ < 0) return false;
    struct pollfd entry = {signalFd_, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0) return false;
    struct signalfd_siginfo info;
    if (read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return false;
    if (stopSignal_ == 0) stopSignal_ = static_cast<int>(info.ssi_signo);
    return true;
}

int TestRunner::stopSignal() {
    takeSignal(0);
    return stopSignal_;
}

void TestRunner::endBySignal() {
    const int signal = stopSignal_ != 0 ? stopSignal_ : SIGTERM;
    std::cout.flush();
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);  // pending while blocked; delivered by the unblocking
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);
}

TestResult TestRunner::run(const CheckContext &context, const char *name, CheckFunction check) {
    TestResult result;
    result.name = name;
    interrupted_ = false;
    if (takeSignal(0)) {
        interrupted_ = true;
        result.fail("not run: stopped by " + signalName(stopSignal_));
        return result;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.fail(std::string("cannot run the test: pipe: ") + describeErrno(errno));
        return result;
    }
    // The child's stderr comes through the runner, so that a child left
    // stuck in the driver does not hold wlcctl's own stderr open (a reader of
    // it, `2>&1 | tee`, would wait for it).
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        result.fail("cannot run the test: pipe: " + describeErrno(error));
        return result;
    }
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        for (int fd : {fds[0], fds[1], err[0], err[1]})
            close(fd);
        result.fail("cannot run the test: fork: " + describeErrno(error));
        return result;
    }
    if (pid == 0) {
        // Dies with the runner, whatever ends it; and if that already
        // happened, goes at once.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        // The lock stays with the runner: a child stuck in the driver must
        // not keep the next wlcctl out. Nor does it keep wlcctl's output.
        if (lockDescriptor_ >= 0) close(lockDescriptor_);
        if (signalFd_ >= 0) close(signalFd_);
        sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(fds[0]);
        close(err[0]);
        runChild(context, name, check, fds[1]);
    }
    close(fds[1]);
    close(err[1]);
    std::string answer;
    const Deadline deadline(context.timeoutMs + kKillGraceMs);
    bool complete = false;
    while (!complete) {
        struct pollfd entries[3] = {{fds[0], POLLIN, 0}, {err[0], POLLIN, 0}, {signalFd_, POLLIN, 0}};
        const int ready = poll(entries, 3, deadline.remainingMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if ((entries[2].revents & POLLIN) != 0 && takeSignal(0)) {
            close(fds[0]);
            close(err[0]);
            interrupted_ = true;
            result.fail("stopped by " + signalName(stopSignal_) + " after " +
                        formatMs(millisecondsSince(start)));
            killChild(pid, &result);
            result.seconds = millisecondsSince(start) / 1000;
            return result;
        }
        if (entries[1].revents != 0 && !forward(&err[0])) continue;
        if (entries[0].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            complete = true;
        } else {
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    // The rest of what the child wrote to stderr: it has closed its result,
    // so it is ending (a killed one is not waited for).
    if (complete) {
        while (err[0] >= 0) {
            struct pollfd entry = {err[0], POLLIN, 0};
            if (poll(&entry, 1, kReapMs) <= 0) break;
            forward(&err[0]);
        }
    }
    if (err[0] >= 0) close(err[0]);
    close(fds[0]);
    if (!complete) {
        result.timeOut("after " + std::to_string(context.timeoutMs) + " ms");
        result.note("no result within " + formatMs(millisecondsSince(start)) +
                    ": a read, write or poll of an attribute blocked; the test was stopped");
        result.failure = result.diagnostics.back();
        killChild(pid, &result);
        result.seconds = millisecondsSince(start) / 1000;
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const Json document = Json::from_cbor(answer, true, false);
    if (document.is_discarded()) {
        result.fail("the test's process ended without a result (status " + std::to_string(status) + ")");
        return result;
    }
    TestResult parsed = fromJson(document);
    if (parsed.outcome == Outcome::kTimeout && parsed.reason.empty()) {
        parsed.reason = "after " + std::to_string(context.timeoutMs) + " ms";
    }
    return parsed;
}

}  // namespace wlcctl::conformance
