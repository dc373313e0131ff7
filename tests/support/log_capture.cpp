#include "support/log_capture.h"
#include "support/temp_path.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#ifdef WLC_LOG_ANDROID
#include <cctype>
#include <cstring>
#include <string>

#include <android/log.h>
#endif

namespace wlctest {

#ifdef WLC_LOG_ANDROID
// The library logs through the host's liblog. Its stderr logger filters by
// its own minimum priority and writes each message as
//   "<tag> <P> <MM-DD hh:mm:ss> <pid> <tid> <message>\n"
// (pid and tid right-aligned in at least five columns). The capture sets that
// minimum from the level and turns each entry back into "<P>/<tag>: <message>".
namespace {

// The same names, and the same default for unknown ones, as the library's
// own stderr face.
int liblogPriority(const char *level) {
    struct Level {
        const char *name;
        int priority;
    };
    static const Level kLevels[] = {
        {"verbose", ANDROID_LOG_VERBOSE}, {"debug", ANDROID_LOG_DEBUG},
        {"info", ANDROID_LOG_INFO},       {"warn", ANDROID_LOG_WARN},
        {"error", ANDROID_LOG_ERROR},     {"silent", ANDROID_LOG_SILENT},
    };
    for (const Level &entry : kLevels) {
        if (strcmp(level, entry.name) == 0) return entry.priority;
    }
    return ANDROID_LOG_INFO;
}

// Reads liblog's entry header at pos: on success `prefix` holds the entry's
// "<P>/<tag>: " and `body` the position of its message.
bool parseEntryHeader(const std::string &text, size_t pos, std::string &prefix, size_t &body) {
    size_t cursor = pos;
    auto at = [&](size_t i) -> int {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
    };
    auto digits = [&](size_t count) {
        for (size_t i = 0; i < count; ++i, ++cursor) {
            if (!isdigit(at(cursor))) return false;
        }
        return true;
    };
    auto literal = [&](char c) {
        if (at(cursor) != c) return false;
        ++cursor;
        return true;
    };
    auto number = [&] {  // right-aligned: blanks, then at least one digit
        while (at(cursor) == ' ') ++cursor;
        size_t start = cursor;
        while (isdigit(at(cursor))) ++cursor;
        return cursor > start;
    };

    while (at(cursor) > ' ') ++cursor;
    size_t tagEnd = cursor;
    if (tagEnd == pos || !literal(' ')) return false;
    int priority = at(cursor);
    if (!isupper(priority)) return false;
    ++cursor;
    bool ok = literal(' ') && digits(2) && literal('-') && digits(2) && literal(' ') &&
              digits(2) && literal(':') && digits(2) && literal(':') && digits(2) &&
              literal(' ') && number() && literal(' ') && number() && literal(' ');
    if (!ok) return false;
    prefix = std::string(1, static_cast<char>(priority)) + "/" + text.substr(pos, tagEnd - pos) + ": ";
    body = cursor;
    return true;
}

// An entry runs from its header line to the next header line, and ends with
// liblog's own newline after the message's, which is dropped. Text before the
// first entry is kept as it is.
std::string normaliseLiblog(const std::string &raw) {
    std::string result;
    std::string entry;
    bool inEntry = false;
    auto flush = [&] {
        if (inEntry && !entry.empty() && entry.back() == '\n') entry.pop_back();
        result += entry;
        entry.clear();
    };
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t end = raw.find('\n', pos);
        end = end == std::string::npos ? raw.size() : end + 1;
        std::string prefix;
        size_t body = 0;
        if (parseEntryHeader(raw, pos, prefix, body)) {
            flush();
            inEntry = true;
            entry = prefix + raw.substr(body, end - body);
        } else {
            entry.append(raw, pos, end - pos);
        }
        pos = end;
    }
    flush();
    return result;
}

}  // namespace
#endif

LogCapture::LogCapture(const char *level) {
    const char *old = getenv("WLCPROTO_LOG_LEVEL");
    hadLevel_ = old != nullptr;
    if (hadLevel_) savedLevel_ = old;
    setenv("WLCPROTO_LOG_LEVEL", level, 1);
#ifdef WLC_LOG_ANDROID
    savedLiblogPriority_ = __android_log_set_minimum_priority(liblogPriority(level));
#endif

    std::string pattern = tempPattern("wlcproto-log");
    captureFd_ = mkstemp(pattern.data());
    if (captureFd_ < 0) {
        ADD_FAILURE() << "mkstemp failed";
        return;
    }
    unlink(pattern.c_str());
    fflush(stderr);
    savedStderr_ = dup(STDERR_FILENO);
    dup2(captureFd_, STDERR_FILENO);
}

LogCapture::~LogCapture() {
    fflush(stderr);
    if (savedStderr_ >= 0) {
        dup2(savedStderr_, STDERR_FILENO);
        close(savedStderr_);
    }
    if (captureFd_ >= 0) close(captureFd_);
    if (hadLevel_) {
        setenv("WLCPROTO_LOG_LEVEL", savedLevel_.c_str(), 1);
    } else {
        unsetenv("WLCPROTO_LOG_LEVEL");
    }
#ifdef WLC_LOG_ANDROID
    __android_log_set_minimum_priority(savedLiblogPriority_);
#endif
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
#ifdef WLC_LOG_ANDROID
    return normaliseLiblog(content);
#else
    return content;
#endif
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
