// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Acting on the driver right after a call opened one of its attributes, on
// any driver and without a hook in it: the call runs in a child process
// that this process traces (ptrace), stopped at the return of the open that
// gave it a descriptor on the attribute.

#include <functional>
#include <string>

namespace wlctest {

// Runs @p body in a forked, traced child. The first time an open in it
// returns a descriptor on @p attrPath (compared by real path), @p afterOpen
// runs here while the child is stopped; then the child goes on. Failures
// inside the child fail the calling test, as with runInFreshProcess(), and
// so does an open that never came.
void runWithActionAfterOpen(const std::string &attrPath, const std::function<void()> &body,
                            const std::function<void()> &afterOpen);

}  // namespace wlctest
