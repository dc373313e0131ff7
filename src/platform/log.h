#pragma once

// One log macro family for the whole library. On Android the messages go to
// the system log, through liblog; elsewhere to stderr, or through the host's
// liblog when built with WLC_LOG_ANDROID (see log.cpp). The tag is fixed here.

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

}  // namespace wlc

#define WLC_LOGV(...) ::wlc::logPrint(::wlc::kLogVerbose, __VA_ARGS__)
#define WLC_LOGD(...) ::wlc::logPrint(::wlc::kLogDebug, __VA_ARGS__)
#define WLC_LOGI(...) ::wlc::logPrint(::wlc::kLogInfo, __VA_ARGS__)
#define WLC_LOGW(...) ::wlc::logPrint(::wlc::kLogWarn, __VA_ARGS__)
#define WLC_LOGE(...) ::wlc::logPrint(::wlc::kLogError, __VA_ARGS__)
