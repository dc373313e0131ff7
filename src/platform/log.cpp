#include "platform/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The system log through liblog on Android, and on other machines when the
// build links the host's liblog (WLC_LOG_ANDROID); plain stderr otherwise.
// System properties have their own switch (properties.cpp).
#if defined(__ANDROID__) || defined(WLC_LOG_ANDROID)
#define WLC_LOG_TO_LIBLOG 1
#endif

#ifdef WLC_LOG_TO_LIBLOG
#include <android/log.h>
#else
#include <unistd.h>
#endif

namespace wlc {

#ifdef WLC_LOG_TO_LIBLOG

void logPrint(int priority, const char *format, ...) {
    va_list args;
    va_start(args, format);
    __android_log_vprint(priority, WLC_LOG_TAG, format, args);
    va_end(args);
}

#else

namespace {

// Lowest priority shown, from WLCPROTO_LOG_LEVEL; read on every message so a
// caller (or a test) can change it at any time. Unknown values keep the
// default, info.
int minimumPriority() {
    struct Level {
        const char *name;
        int priority;
    };
    static const Level kLevels[] = {
        {"verbose", kLogVerbose}, {"debug", kLogDebug}, {"info", kLogInfo},
        {"warn", kLogWarn},       {"error", kLogError}, {"silent", kLogFatal + 1},
    };
    const char *setting = getenv("WLCPROTO_LOG_LEVEL");
    if (setting != nullptr) {
        for (const Level &level : kLevels) {
            if (strcmp(setting, level.name) == 0) return level.priority;
        }
    }
    return kLogInfo;
}

char priorityLetter(int priority) {
    static const char kLetters[] = "VDIWEF";
    if (priority < kLogVerbose) return 'V';
    if (priority > kLogFatal) return 'F';
    return kLetters[priority - kLogVerbose];
}

// Room for the longest line the system log keeps in one entry.
constexpr size_t kMaxLine = 4096;

}  // namespace

// "<P>/wlcproto: <message>" in a single write, so lines from several
// processes sharing stderr never interleave. errno is kept for the caller,
// which often logs just before returning by it.
void logPrint(int priority, const char *format, ...) {
    if (priority < minimumPriority()) return;
    const int savedErrno = errno;

    char line[kMaxLine];
    int used = snprintf(line, sizeof line, "%c/%s: ", priorityLetter(priority), WLC_LOG_TAG);
    va_list args;
    va_start(args, format);
    int message = vsnprintf(line + used, sizeof line - used, format, args);
    va_end(args);
    size_t length = used;
    if (message > 0) {
        length += static_cast<size_t>(message);
        if (length >= sizeof line) {
            // Cut to fit, and keep the line ending so the next one starts fresh.
            length = sizeof line - 1;
            line[length - 1] = '\n';
        }
    }
    ssize_t written;
    do {
        written = write(STDERR_FILENO, line, length);
    } while (written < 0 && errno == EINTR);

    errno = savedErrno;
}

#endif

}  // namespace wlc
