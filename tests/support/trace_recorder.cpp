// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/trace_recorder.h"

#include "platform/platform_face.h"

#ifdef WLC_ANDROID_FACE

#include <cutils/trace.h>

namespace {

uint64_t tracedTags = 0;
int tagQueries = 0;

std::vector<std::string> &events() {
    static std::vector<std::string> recorded;
    return recorded;
}

}  // namespace

// Defined in the test program, these take the place of libcutils' own.
extern "C" uint64_t atrace_get_enabled_tags() {
    ++tagQueries;
    return tracedTags;
}
extern "C" void atrace_begin_body(const char *name) { events().push_back(std::string("B ") + name); }
extern "C" void atrace_end_body() { events().push_back("E"); }

namespace wlctest {

void setTracedTags(uint64_t tags) { tracedTags = tags; }
std::vector<std::string> traceEvents() { return events(); }
void clearTraceEvents() {
    events().clear();
    tagQueries = 0;
}
int traceTagQueries() { return tagQueries; }

}  // namespace wlctest

#endif  // WLC_ANDROID_FACE
