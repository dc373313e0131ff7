// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Trace markers for the system trace. With the Android face each request
// and each wait inside it is a slice under the HAL tag, so a trace recorded
// on the phone shows where a request spends its time; with the host face
// the markers compile to nothing.

#include "platform/platform_face.h"

#ifdef WLC_ANDROID_FACE
#define ATRACE_TAG ATRACE_TAG_HAL
#include <cutils/trace.h>
#endif

namespace wlc {

// Selects the slice constructor that formats its name.
struct FormattedName {};
constexpr FormattedName kFormattedName{};

// One slice, from construction to destruction, so that every return ends
// it. A slice begun while tracing was off is never ended.
class TraceSlice {
public:
#ifdef WLC_ANDROID_FACE
    explicit TraceSlice(const char *name);
    // A slice named by printf-style @p format. The name is formatted only
    // while the HAL tag is traced; otherwise nothing is built.
    TraceSlice(FormattedName, const char *format, ...) __attribute__((format(printf, 3, 4)));
    ~TraceSlice();
#else
    explicit TraceSlice(const char *) {}
    TraceSlice(FormattedName, const char *, ...) __attribute__((format(printf, 3, 4))) {}
#endif
    TraceSlice(const TraceSlice &) = delete;
    TraceSlice &operator=(const TraceSlice &) = delete;

#ifdef WLC_ANDROID_FACE
private:
    bool begun_ = false;
#endif
};

}  // namespace wlc
