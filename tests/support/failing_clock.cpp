// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/failing_clock.h"

#include <cerrno>
#include <ctime>

namespace {

// Readings still let through; negative: the clock works.
int gPassing = -1;
int gFailures = 0;

}  // namespace

extern "C" int __real_clock_gettime(clockid_t clock, struct timespec *now);

extern "C" int __wrap_clock_gettime(clockid_t clock, struct timespec *now) {
    if (gPassing < 0) return __real_clock_gettime(clock, now);
    if (gPassing > 0) {
        --gPassing;
        return __real_clock_gettime(clock, now);
    }
    ++gFailures;
    errno = EINVAL;
    return -1;
}

namespace wlctest {

FailingClock::FailingClock(int passing) {
    gPassing = passing;
    gFailures = 0;
}

FailingClock::~FailingClock() { gPassing = -1; }

int FailingClock::failures() const { return gFailures; }

}  // namespace wlctest
