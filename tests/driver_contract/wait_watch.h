// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Seeing another thread of this process asleep in a done-flag wait, to act
// on the driver at that moment (an unbind during the wait) on any driver,
// without a hook in it: the thread's current system call (poll or ppoll,
// from /proc/self/task/TID/syscall) and a descriptor of this process open on
// the flag.

#include <string>
#include <sys/types.h>

namespace wlctest {

// The calling thread's id, for waitUntilPolling().
pid_t currentThreadId();

// Waits (at most @p limitMs) until thread @p tid sleeps in poll while this
// process holds a descriptor on @p flagPath (compared by its real path).
// True when it did.
bool waitUntilPolling(pid_t tid, const std::string &flagPath, int limitMs = 10000);

}  // namespace wlctest
