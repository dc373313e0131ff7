// Runs one test in a child process of its own, so that nothing hangs: a
// test whose attribute read, write or poll blocks (a driver stuck in its
// show function) is killed when its time is up and reported as a timeout,
// and the next test runs.
#pragma once

#include "checks.h"

namespace wlcctl::conformance {

// Runs @p check with its own time of context.timeoutMs; the waits inside
// end at that time (a kTimeout the test reports itself), and a child that
// has not answered a second later is killed.
TestResult runIsolated(const CheckContext &context, const char *name, CheckFunction check);

}  // namespace wlcctl::conformance
