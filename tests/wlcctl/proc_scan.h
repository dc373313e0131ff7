// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// What /proc shows of the processes a test started: which are the children
// of a process, and what they hold open. Tests wait on these to know where a
// wlcctl run or one of its test processes has got to.

#include <string>
#include <sys/types.h>
#include <vector>

namespace wlcctltest {

// The processes whose parent is @p parent now.
std::vector<pid_t> childrenOf(pid_t parent);

// True when process @p pid has a descriptor open on @p path.
bool hasDescriptorOn(pid_t pid, const std::string &path);

}  // namespace wlcctltest
