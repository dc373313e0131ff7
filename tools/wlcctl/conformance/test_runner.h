// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Runs one test at a time in a child process of its own, so that nothing
// hangs and nothing is left behind:
// - a test whose attribute read, write or poll blocks (a driver stuck in its
//   show function, a FIFO) is killed when its time is up and reported as a
//   timeout, and the next test runs; one that cannot be killed (stuck in the
//   kernel, state D) is named in its result;
// - a child does not keep the device lock (its descriptor is closed in the
//   child) nor the caller's output (its stdout is /dev/null, its stderr a
//   pipe the runner copies to stderr), and dies with the runner
//   (PR_SET_PDEATHSIG);
// - SIGINT, SIGTERM and SIGHUP are taken by the runner for its lifetime: one
//   that arrives kills the running child and is kept, so that the caller
//   can put the driver back before it ends by that signal (stopSignal(),
//   endBySignal()). SIGPIPE is held back as well: a write to a closed pipe
//   fails with EPIPE instead of ending the process before the driver is put
//   back; it is delivered when the runner goes.
#pragma once

#include <signal.h>

#include "checks.h"

namespace wlcctl::conformance {

class TestRunner {
public:
    // @p lockDescriptor: the device lock's descriptor (-1: none), closed in
    // every child.
    explicit TestRunner(int lockDescriptor);
    // Gives back the signal mask the process had: a SIGPIPE held back is
    // delivered now.
    ~TestRunner();
    TestRunner(const TestRunner &) = delete;
    TestRunner &operator=(const TestRunner &) = delete;

    // Runs @p check with its own time of context.timeoutMs; the waits inside
    // end at that time (a kTimeout the test reports itself), and a child that
    // has not answered a second later is killed. A stop signal that arrives
    // during the run (or was pending before it) kills the child: the result
    // is then a kFail saying so, and interrupted() is true. The same holds
    // for the run that puts the driver back after a first signal: a second
    // one stops that too.
    TestResult run(const CheckContext &context, const char *name, CheckFunction check);
    // The last run() was stopped by a signal.
    bool interrupted() const { return interrupted_; }

    // The first stop signal taken (SIGINT, SIGTERM, SIGHUP), or 0; one that
    // is pending is taken now.
    int stopSignal();
    // Ends the process by the first stop signal, as its default action would
    // have (the shell sees 130 for SIGINT, 143 for SIGTERM).
    [[noreturn]] void endBySignal();

private:
    bool takeSignal(int timeoutMs);

    int lockDescriptor_;
    int signalFd_ = -1;
    int stopSignal_ = 0;
    bool interrupted_ = false;
    sigset_t previousMask_;
};

// "SIGINT", "SIGTERM", "SIGHUP", or the number.
std::string signalName(int signal);

}  // namespace wlcctl::conformance
