// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// One log macro family for the whole library. With the Android face (see
// platform_face.h) the messages go to the system log, through liblog;
// otherwise to stderr (see log.cpp). The tag is fixed here.

#define WLC_LOG_TAG "wlcproto"

namespace wlc {

// Android log priorities, by value.
enum LogPriority : int {
    kLogVerbose = 2,
    kLogDebug = 3,
    kLogInfo = 4,
    kLogWarn = 5,
    kLogError = 6,
    kLogFatal = 7,
};

// Formats and emits one message. Messages carry their own trailing newline.
void logPrint(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Whether a message of @p priority would be written now. Work that only
// feeds a log line (a hex dump, say) is done only when this is true; the
// line itself then comes out exactly as it would have otherwise.
bool logShown(int priority);

}  // namespace wlc

#define WLC_LOGV(...) ::wlc::logPrint(::wlc::kLogVerbose, __VA_ARGS__)
#define WLC_LOGD(...) ::wlc::logPrint(::wlc::kLogDebug, __VA_ARGS__)
#define WLC_LOGI(...) ::wlc::logPrint(::wlc::kLogInfo, __VA_ARGS__)
#define WLC_LOGW(...) ::wlc::logPrint(::wlc::kLogWarn, __VA_ARGS__)
#define WLC_LOGE(...) ::wlc::logPrint(::wlc::kLogError, __VA_ARGS__)

// True when debug lines are shown; guards debug-only work.
#define WLC_LOGD_SHOWN() ::wlc::logShown(::wlc::kLogDebug)
