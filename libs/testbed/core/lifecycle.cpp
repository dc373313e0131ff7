// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// A test bed's life: a wlcsim mounted in a fresh directory as a child
// process, stopped, reaped and cleaned up; its directories and its log.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "core.h"

using namespace wlcsim_tb_core;

namespace wlcsim_tb_core {

// Monotonic time, so a change of the wall clock neither shortens nor stretches the deadlines built
// on it. Parts of a millisecond are cut off: 2 s and 345678901 ns give 2345.
long long nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
    // 1500 ms becomes 1 s and 500000000 ns, which keeps the nanoseconds below the one second limit
    // of nanosleep.
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so a sleep broken by a signal goes on with the
    // remainder instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Reads until the end of file rather than trusting a size reported beforehand. If open fails, out
// keeps its old text; if a later read fails, it holds the part read so far.
bool readFile(const std::string &path, std::string *out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out->clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        out->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

std::string slurp(const std::string &path) {
    std::string text;
    return readFile(path, &text) ? text : std::string();
}

char *copyOut(const std::string &text) {
    // The extra byte is for the NUL and also makes an empty text a valid one-byte string, so NULL
    // can only mean that memory ran out.
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void fail(const wlcsim_tb *tb, int error, const std::string &message) {
    if (tb != nullptr) tb->error = message;
    // Set last, because assigning the message may allocate and change errno.
    errno = error;
}

bool ended(const wlcsim_tb *tb) {
    if (tb->pid <= 0) return true;
    siginfo_t info{};
    // WNOWAIT leaves the exit status for wlcsim_tb_stop to collect. With WNOHANG the call also
    // returns 0 while the child still runs; si_pid then stays 0, hence the comparison.
    return waitid(P_PID, static_cast<id_t>(tb->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == tb->pid;
}

std::string trimmedEnd(std::string text) {
    // Strips only newlines and spaces: "5 V \n" becomes "5 V", while a tab or carriage return ends
    // the trimming.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace wlcsim_tb_core

namespace {

// Waits for @p pid for at most @p ms; true when it was reaped.
bool reap(pid_t pid, int ms, int *status) {
    // Polls every 5 ms. The child is looked at before the clock, so even a wait of 0 ms checks
    // once.
    long long deadline = nowMs() + ms;
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        // ECHILD means there is no such child left to wait for; that counts as done and leaves
        // status as the caller set it.
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (nowMs() >= deadline) return false;
        sleepMs(5);
    }
}

std::string executable(const wlcsim_tb_options &options) {
    if (options.wlcsim != nullptr && *options.wlcsim != '\0') return options.wlcsim;
    const char *fromEnv = getenv("WLCSIM");
    if (fromEnv != nullptr && *fromEnv != '\0') return fromEnv;
    return "wlcsim";  // execvp searches PATH
}

bool writeFile(const std::string &path, const char *text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closed before the stream is tested, so that an error in flushing the last buffered bytes
    // counts as a failure too.
    out.close();
    return static_cast<bool>(out);
}

// Runs @p argv with stdout and stderr in @p logPath; the child's pid, or -1
// with errno. Everything the child needs is made before the fork, so that
// it calls nothing but async-signal-safe functions before exec.
pid_t spawn(std::vector<std::string> argv, const std::string &logPath) {
    // These pointers lead into the strings of argv, which must not change or go away before exec.
    // execvp needs the closing null pointer.
    std::vector<char *> cargv;
    cargv.reserve(argv.size() + 1);
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string execFailed = "exec " + argv[0] + ": ";

    fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The simulator unmounts itself when the test process dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after prctl. If the parent was gone already,
    // the child has a new parent by now and quits here.
    if (getppid() != parent) _exit(127);
    // O_CLOEXEC closes this descriptor at exec, while the copies made by dup2 do not inherit the
    // flag and stay open for the simulator.
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
    }
    execvp(cargv[0], cargv.data());
    // Reached only when execvp failed. The text goes to the log, from which wlcsim_tb_start takes
    // it into its "exited before mounting" message.
    const char *reason = strerror(errno);
    ssize_t ignored = write(STDERR_FILENO, execFailed.data(), execFailed.size());
    ignored = write(STDERR_FILENO, reason, strlen(reason));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(127);
}

}  // namespace

extern "C" {

void wlcsim_tb_options_init(struct wlcsim_tb_options *options) {
    if (options == nullptr) return;
    *options = wlcsim_tb_options{};
    options->export_environment = 1;
    options->mount_timeout_ms = 5000;
}

int wlcsim_tb_fuse_available(void) {
    const char *device = getenv("WLCSIM_FUSE_DEVICE");
    if (device == nullptr || *device == '\0') device = "/dev/fuse";
    // Checks that the device exists, not that the user may open it.
    return access(device, F_OK) == 0;
}

struct wlcsim_tb *wlcsim_tb_new(void) {
    wlcsim_tb *tb = new (std::nothrow) wlcsim_tb;
    if (tb == nullptr) errno = ENOMEM;
    return tb;
}

void wlcsim_tb_free(struct wlcsim_tb *tb) {
    if (tb == nullptr) return;
    // Stopping makes many system calls; errno is put back so that a caller can free the test bed
    // while still reporting an earlier failure.
    const int error = errno;
    wlcsim_tb_stop(tb, SIGTERM);
    delete tb;
    errno = error;
}

// Once the directory exists, each failure path follows one order: take errno or the log first,
// since stopping overwrites the one and deletes the other, then stop, then fail, so that the
// caller sees the original cause.
int wlcsim_tb_start(struct wlcsim_tb *tb, const struct wlcsim_tb_options *given) {
    if (tb == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // A test bed runs one simulator at a time, so starting again ends the former run and removes
    // its directory first.
    if (tb->pid > 0 || !tb->dir.empty()) wlcsim_tb_stop(tb, SIGTERM);
    tb->error.clear();
    wlcsim_tb_options options;
    wlcsim_tb_options_init(&options);
    // Replaces the defaults as a whole, so a caller's struct should come from
    // wlcsim_tb_options_init: a mount_timeout_ms left at 0 puts the deadline at once.
    if (given != nullptr) options = *given;

    const std::string base = temporaryBase();
    removeStaleDirectories(base);
    tb->dir = temporaryDirectory(base, &tb->ownerLock);
    if (tb->dir.empty()) {
        const int error = errno;
        fail(tb, error, std::string("cannot make a temporary directory: ") + strerror(error));
        return -1;
    }
    tb->mount = tb->dir + "/mnt";
    tb->deviceDir = tb->mount + "/wireless/device";
    tb->powerSupplyDir = tb->mount + "/wireless";
    tb->batteryDir = tb->mount + "/battery";
    tb->tracePath = tb->dir + "/trace.jsonl";
    tb->logPath = tb->dir + "/wlcsim.log";
    mkdir(tb->mount.c_str(), 0755);

    std::vector<std::string> argv = {executable(options), tb->mount, "--trace", tb->tracePath};
    // Inline JSON wins over a scenario file when both are given. It is written into the test bed's
    // directory, under a name that removeDirectory deletes.
    if (options.scenario_json != nullptr && *options.scenario_json != '\0') {
        const std::string scenarioPath = tb->dir + "/scenario.json";
        if (!writeFile(scenarioPath, options.scenario_json)) {
            // A stream can fail without setting errno, so EIO fills in for 0.
            const int error = errno != 0 ? errno : EIO;
            wlcsim_tb_stop(tb, SIGTERM);
            fail(tb, error, "cannot write the scenario: " + std::string(strerror(error)));
            return -1;
        }
        argv.insert(argv.end(), {"--scenario", scenarioPath});
    } else if (options.scenario_file != nullptr && *options.scenario_file != '\0') {
        argv.insert(argv.end(), {"--scenario", options.scenario_file});
    }
    for (size_t i = 0; i < options.n_args; ++i)
        argv.emplace_back(options.args[i] != nullptr ? options.args[i] : "");

    const pid_t pid = spawn(std::move(argv), tb->logPath);
    if (pid < 0) {
        const int error = errno;
        wlcsim_tb_stop(tb, SIGTERM);
        fail(tb, error, std::string("fork: ") + strerror(error));
        return -1;
    }
    tb->pid = pid;

    const std::string ready = tb->mount + "/control/state";
    const long long deadline = nowMs() + options.mount_timeout_ms;
    // The fresh mount directory is empty, so this path appears only once the simulator serves it.
    while (access(ready.c_str(), F_OK) != 0) {
        int status = 0;
        if (waitpid(tb->pid, &status, WNOHANG) == tb->pid) {
            // The waitpid above has reaped the child, so its pid may be reused. Clearing it keeps
            // wlcsim_tb_stop from signalling another process.
            tb->pid = -1;
            tb->lastStatus = status;
            const std::string message = "wlcsim exited before mounting: " + slurp(tb->logPath);
            wlcsim_tb_stop(tb, SIGTERM);
            fail(tb, ESRCH, message);
            return -1;
        }
        if (nowMs() >= deadline) {
            const std::string message = "wlcsim did not mount within " +
                                        std::to_string(options.mount_timeout_ms) +
                                        " ms: " + slurp(tb->logPath);
            wlcsim_tb_stop(tb, SIGTERM);
            fail(tb, ETIMEDOUT, message);
            return -1;
        }
        sleepMs(5);
    }
    if (options.export_environment && wlcsim_tb_export_environment(tb) != 0) {
        const int error = errno;
        const std::string message = tb->error;
        wlcsim_tb_stop(tb, SIGTERM);
        fail(tb, error, message);
        return -1;
    }
    return 0;
}

// Returns the raw wait status, or -1 when no child was there to reap. The child gets 5 s to act on
// the signal, then SIGKILL and up to 5 s more.
int wlcsim_tb_stop(struct wlcsim_tb *tb, int signal) {
    if (tb == nullptr) return -1;
    int status = -1;
    if (tb->pid > 0) {
        kill(tb->pid, signal);
        if (!reap(tb->pid, 5000, &status)) {
            kill(tb->pid, SIGKILL);
            reap(tb->pid, 5000, &status);
        }
        tb->pid = -1;
        tb->lastStatus = status;
    }
    // Separate from the child's part, because a start that failed before the fork leaves a
    // directory without a process.
    if (!tb->dir.empty()) {
        tb->lastLog = slurp(tb->logPath);
        // Normally wlcsim has unmounted itself; after a SIGKILL it cannot.
        removeDirectory(tb->dir);
        // Released after the removal: while the lock is held, another test bed's stale search
        // leaves the directory alone.
        if (tb->ownerLock >= 0) close(tb->ownerLock);
        tb->ownerLock = -1;
        tb->dir.clear();
        // An empty mount is what makes later commands and reads fail with ENOTCONN.
        tb->mount.clear();
        tb->deviceDir.clear();
        tb->powerSupplyDir.clear();
        tb->batteryDir.clear();
        tb->tracePath.clear();
        tb->logPath.clear();
    }
    return status;
}

int wlcsim_tb_last_exit_status(const struct wlcsim_tb *tb) { return tb != nullptr ? tb->lastStatus : -1; }

int wlcsim_tb_exited_cleanly(const struct wlcsim_tb *tb) {
    if (tb == nullptr) return 0;
    const int status = tb->lastStatus;
    // The -1 that stands until a child's status is recorded counts as clean. An exit code of 3 or
    // death by SIGKILL does not.
    return status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

int wlcsim_tb_running(const struct wlcsim_tb *tb) { return tb != nullptr && !ended(tb); }

// Keeps giving the pid of a simulator that has ended by itself, until stop reaps it.
pid_t wlcsim_tb_pid(const struct wlcsim_tb *tb) { return tb != nullptr && tb->pid > 0 ? tb->pid : -1; }

const char *wlcsim_tb_error(const struct wlcsim_tb *tb) { return tb != nullptr ? tb->error.c_str() : ""; }

char *wlcsim_tb_log(const struct wlcsim_tb *tb) {
    if (tb == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // While a directory exists the log is read afresh; after a stop the copy kept in lastLog
    // answers.
    return copyOut(tb->dir.empty() ? tb->lastLog : slurp(tb->logPath));
}

// Like the path getters below, lends a pointer into the test bed: empty before a start and after a
// stop, and not to be kept across either.
const char *wlcsim_tb_mount_point(const struct wlcsim_tb *tb) {
    return tb != nullptr ? tb->mount.c_str() : "";
}
const char *wlcsim_tb_device_dir(const struct wlcsim_tb *tb) {
    return tb != nullptr ? tb->deviceDir.c_str() : "";
}
const char *wlcsim_tb_power_supply_dir(const struct wlcsim_tb *tb) {
    return tb != nullptr ? tb->powerSupplyDir.c_str() : "";
}
const char *wlcsim_tb_battery_dir(const struct wlcsim_tb *tb) {
    return tb != nullptr ? tb->batteryDir.c_str() : "";
}
const char *wlcsim_tb_trace_path(const struct wlcsim_tb *tb) {
    return tb != nullptr ? tb->tracePath.c_str() : "";
}

void wlcsim_tb_string_free(char *text) { free(text); }

}  // extern "C"
