// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/log_capture.h"
#include "support/temp_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#ifdef WLC_ANDROID_FACE
#include <android/log.h>

#include "support/liblog_hook.h"
#endif

namespace wlctest {

#ifdef WLC_ANDROID_FACE
namespace {

// The same names, and the same default for unknown ones, as the host face's
// WLCPROTO_LOG_LEVEL.
int liblogPriority(const char *level) {
    struct Level {
        const char *name;
        int priority;
    };
    static const Level kLevels[] = {
        {"verbose", ANDROID_LOG_VERBOSE}, {"debug", ANDROID_LOG_DEBUG}, {"info", ANDROID_LOG_INFO},
        {"warn", ANDROID_LOG_WARN},       {"error", ANDROID_LOG_ERROR}, {"silent", ANDROID_LOG_SILENT},
    };
    for (const Level &entry : kLevels) {
        if (strcmp(level, entry.name) == 0) return entry.priority;
    }
    return ANDROID_LOG_INFO;
}

// Where the entries of the live capture go.
int activeCaptureFd = -1;

// "<P>/<tag>: <message>" in one write, as the host face writes to stderr.
// Takes no heap: cases log with the allocator exhausted.
void captureEntry(int priority, const char *tag, const char *message) {
    static const char kLetters[] = "VDIWEF";
    char prefix[2] = {'?', '/'};
    if (priority >= ANDROID_LOG_VERBOSE && priority <= ANDROID_LOG_FATAL) {
        prefix[0] = kLetters[priority - ANDROID_LOG_VERBOSE];
    }
    if (tag == nullptr) tag = "";
    iovec parts[] = {
        {prefix, sizeof prefix},
        {const_cast<char *>(tag), strlen(tag)},
        {const_cast<char *>(": "), 2},
        {const_cast<char *>(message), strlen(message)},
    };
    if (writev(activeCaptureFd, parts, 4) < 0) ADD_FAILURE() << "log capture write failed";
}

}  // namespace
#endif

LogCapture::LogCapture(const char *level) {
    const char *old = getenv("WLCPROTO_LOG_LEVEL");
    hadLevel_ = old != nullptr;
    if (hadLevel_) savedLevel_ = old;
    setenv("WLCPROTO_LOG_LEVEL", level, 1);

    std::string pattern = tempPattern("wlcproto-log");
    captureFd_ = mkstemp(pattern.data());
    if (captureFd_ < 0) {
        ADD_FAILURE() << "mkstemp failed";
        return;
    }
    unlink(pattern.c_str());
#ifdef WLC_ANDROID_FACE
    savedLiblogPriority_ = __android_log_set_minimum_priority(liblogPriority(level));
    activeCaptureFd = captureFd_;
    setLiblogHandler(captureEntry);
#else
    fflush(stderr);
    savedStderr_ = dup(STDERR_FILENO);
    dup2(captureFd_, STDERR_FILENO);
#endif
}

LogCapture::~LogCapture() {
#ifdef WLC_ANDROID_FACE
    if (captureFd_ >= 0) {
        setLiblogHandler(nullptr);
        activeCaptureFd = -1;
        __android_log_set_minimum_priority(savedLiblogPriority_);
    }
#else
    fflush(stderr);
    if (savedStderr_ >= 0) {
        dup2(savedStderr_, STDERR_FILENO);
        close(savedStderr_);
    }
#endif
    if (captureFd_ >= 0) close(captureFd_);
    if (hadLevel_) {
        setenv("WLCPROTO_LOG_LEVEL", savedLevel_.c_str(), 1);
    } else {
        unsetenv("WLCPROTO_LOG_LEVEL");
    }
}

std::string LogCapture::text() const {
    std::string content;
    char chunk[4096];
    off_t offset = 0;
    ssize_t got;
    while ((got = pread(captureFd_, chunk, sizeof chunk, offset)) > 0) {
        content.append(chunk, static_cast<size_t>(got));
        offset += got;
    }
    return content;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    std::string content = text();
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        result.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::vector<std::string> LogCapture::matching(const std::string &fragment) const {
    std::vector<std::string> result;
    for (const std::string &line : lines()) {
        if (line.find(fragment) != std::string::npos) result.push_back(line);
    }
    return result;
}

void LogCapture::clear() {
    if (ftruncate(captureFd_, 0) != 0) ADD_FAILURE() << "ftruncate failed";
    lseek(captureFd_, 0, SEEK_SET);
}

}  // namespace wlctest
