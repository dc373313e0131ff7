// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "platform/trace.h"

#ifdef WLC_ANDROID_FACE

#include <cstdarg>
#include <cstdio>

namespace wlc {

namespace {

// Longer names are cut; a slice name is read by people in a trace viewer.
constexpr size_t kMaxSliceName = 96;

}  // namespace

TraceSlice::TraceSlice(const char *name) {
    if (!ATRACE_ENABLED()) return;
    ATRACE_BEGIN(name);
    begun_ = true;
}

TraceSlice::TraceSlice(FormattedName, const char *format, ...) {
    if (!ATRACE_ENABLED()) return;
    char name[kMaxSliceName];
    va_list args;
    va_start(args, format);
    vsnprintf(name, sizeof name, format, args);
    va_end(args);
    ATRACE_BEGIN(name);
    begun_ = true;
}

TraceSlice::~TraceSlice() {
    if (begun_) ATRACE_END();
}

}  // namespace wlc

#endif  // WLC_ANDROID_FACE
