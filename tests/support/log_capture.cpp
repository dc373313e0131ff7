#include "support/log_capture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wlctest {

LogCapture::LogCapture(const char *level) {
    const char *old = getenv("WLCPROTO_LOG_LEVEL");
    hadLevel_ = old != nullptr;
    if (hadLevel_) savedLevel_ = old;
    setenv("WLCPROTO_LOG_LEVEL", level, 1);

    char pattern[] = "/tmp/wlcproto-log-XXXXXX";
    captureFd_ = mkstemp(pattern);
    if (captureFd_ < 0) {
        ADD_FAILURE() << "mkstemp failed";
        return;
    }
    unlink(pattern);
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
