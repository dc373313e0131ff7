// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "platform/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_face.h"

// The system log through liblog with the Android face; plain stderr
// otherwise.
#ifdef WLC_ANDROID_FACE
#include <android/log.h>
#else
#include <unistd.h>
#endif

namespace wlc {

#ifdef WLC_ANDROID_FACE

void logPrint(int priority, const char *format, ...) {
    va_list args;
    va_start(args, format);
    __android_log_vprint(priority, WLC_LOG_TAG, format, args);
    va_end(args);
}

// liblog makes this same test, with verbose as the default, before it
// writes a message; asking it first keeps the two in agreement whatever the
// log.tag properties or the process's minimum priority say.
bool logShown(int priority) {
    return __android_log_is_loggable(priority, WLC_LOG_TAG, ANDROID_LOG_VERBOSE) != 0;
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

bool logShown(int priority) { return priority >= minimumPriority(); }

// "<P>/wlcproto: <message>" in a single write, so lines from several
// processes sharing stderr never interleave. errno is kept for the caller,
// which often logs just before returning by it.
void logPrint(int priority, const char *format, ...) {
    if (!logShown(priority)) return;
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
