// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Helpers that keep cases independent of each other.

#include <functional>
#include <set>

namespace wlctest {

// Runs @p body in a forked child, so module state it changes (sequence
// counter, pacing deadline, last logged values) starts fresh and does not
// leak into the next case. Failures inside the child fail the calling test,
// and so does a descriptor that @p body leaves open.
void runInFreshProcess(const std::function<void()> &body);

// The descriptors open in this process right now.
std::set<int> openDescriptors();

// Fails the test when a descriptor opened during its lifetime is still open
// when it ends.
class DescriptorLeakCheck {
public:
    DescriptorLeakCheck();
    ~DescriptorLeakCheck();

private:
    std::set<int> before_;
};

}  // namespace wlctest
