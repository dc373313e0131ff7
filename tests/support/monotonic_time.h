#pragma once

// The monotonic clock as the tests measure waits with it.

namespace wlctest {

// Milliseconds, with their fraction.
double monotonicMs();

// Nanoseconds.
long long monotonicNs();

}  // namespace wlctest
