// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Sessions written as one step per line, for tests:
//   "MS OP ATTR [HEX] [ERROR]"  with OP one of read, write, open (a failed
//   open: "open stream ENOENT"), lookup (a failed name lookup, the same
//   way), wake, reset (the driver's channel reset),
//   pollwoken, polltimeout (strace's view of a poll; MS..END as "5-205").
// "-" as HEX is no bytes. Times are milliseconds.

#include <string>
#include <vector>

#include "access.h"

namespace wlctimelinetest {

std::vector<wlctimeline::Access> steps(const std::vector<std::string> &lines);

}  // namespace wlctimelinetest
