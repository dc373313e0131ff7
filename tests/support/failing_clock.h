// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Makes the monotonic clock unreadable for the code under test. The unit
// suite is linked with --wrap=clock_gettime, which routes the calls of its
// own objects (the library's and the tests') through here; the C and C++
// runtimes' own readings, std::chrono's included, are not affected, so a
// case can still time what it runs.

namespace wlctest {

class FailingClock {
public:
    // The next @p passing readings succeed; every later one fails (EINVAL)
    // until this object goes away.
    explicit FailingClock(int passing = 0);
    ~FailingClock();
    FailingClock(const FailingClock &) = delete;
    FailingClock &operator=(const FailingClock &) = delete;

    // Readings refused so far.
    int failures() const;
};

}  // namespace wlctest
