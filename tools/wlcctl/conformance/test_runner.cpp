#include "test_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Reads the child's whole answer until end of file or @p deadline.
bool readAnswer(int fd, const Deadline &deadline, std::string *text) {
    for (;;) {
        struct pollfd entry = {fd, POLLIN, 0};
        const int ready = poll(&entry, 1, deadline.remainingMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        text->append(buffer, static_cast<size_t>(n));
    }
}

void reap(pid_t pid) {
    for (int waited = 0; waited < kReapMs; waited += 10) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return;
        usleep(10000);
    }
}

}  // namespace

TestResult runIsolated(const CheckContext &context, const char *name, CheckFunction check) {
    TestResult result;
    result.name = name;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.fail(std::string("cannot run the test: pipe: ") + describeErrno(errno));
        return result;
    }
    std::cout.flush();
    std::fflush(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        result.fail("cannot run the test: fork: " + describeErrno(error));
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        runChild(context, name, check, fds[1]);
    }
    close(fds[1]);
    std::string answer;
    const bool complete = readAnswer(fds[0], Deadline(context.timeoutMs + kKillGraceMs), &answer);
    close(fds[0]);
    if (!complete) {
        kill(pid, SIGKILL);
        reap(pid);
        result.timeOut("after " + std::to_string(context.timeoutMs) + " ms");
        result.note("no result within " + formatMs(millisecondsSince(start)) +
                    ": a read, write or poll of an attribute blocked; the test was stopped");
        result.failure = result.diagnostics.back();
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
