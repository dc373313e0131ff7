// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The trace markers that the library's Android face sends to libcutils,
// recorded: the test program takes over the three calls behind
// ATRACE_ENABLED, ATRACE_BEGIN and ATRACE_END (a host's libcutils traces
// nothing and reports every tag off), so a case can turn tags on and see
// the slices. Empty with the host face.

#include <cstdint>
#include <string>
#include <vector>

namespace wlctest {

// Tags that atrace_get_enabled_tags() reports (none at start), and what the
// begin and end calls have recorded since the last clear: "B name" and "E".
void setTracedTags(uint64_t tags);
std::vector<std::string> traceEvents();
void clearTraceEvents();
// How often the library asked which tags are on.
int traceTagQueries();

}  // namespace wlctest
