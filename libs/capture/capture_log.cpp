// Telling the two capture formats apart, and reading a capture a line at a
// time from text or from a file.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "capture_log.h"
#include "capture_parsers.h"

namespace capture {

CaptureReader::CaptureReader(StepHandler onStep) : onStep_(std::move(onStep)) {}

CaptureReader::~CaptureReader() = default;

void CaptureReader::line(std::string text) {
    ++lines_;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return;  // blank: neither format has anything on it
    if (!reader_) {
        // A wlcsim trace is JSON lines; an strace line never starts with '{'.
        format_ = text[first] == '{' ? CaptureFormat::WlcsimTrace : CaptureFormat::Strace;
        reader_ = format_ == CaptureFormat::WlcsimTrace ? wlcsimTraceReader(&onStep_, &skipped_)
                                                        : straceReader(&onStep_, &skipped_);
    }
    reader_->line(text, lines_);
}

void CaptureReader::finish() {
    if (reader_) reader_->finish();
}

Capture parseCapture(const std::string &text) {
    Capture capture;
    CaptureReader reader([&capture](CaptureStep &&step) { capture.steps.push_back(std::move(step)); });
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        reader.line(text.substr(pos, end - pos));
        pos = end + 1;
    }
    reader.finish();
    capture.format = reader.format();
    capture.lines = reader.lines();
    capture.skippedLines = reader.skippedLines();
    return capture;
}

bool streamCaptureFile(const std::string &path, CaptureReader *reader, std::string *error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    std::string pending;  // the start of a line whose end has not been read yet
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = path + ": " + strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        const char *p = buf, *end = buf + n;
        while (p < end) {
            const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) {
                pending.append(p, end);
                break;
            }
            pending.append(p, nl);
            reader->line(std::move(pending));
            pending.clear();
            p = nl + 1;
        }
    }
    close(fd);
    if (!pending.empty()) reader->line(std::move(pending));
    reader->finish();
    return true;
}

bool readCaptureFile(const std::string &path, Capture *out, std::string *error) {
    Capture capture;
    CaptureReader reader([&capture](CaptureStep &&step) { capture.steps.push_back(std::move(step)); });
    if (!streamCaptureFile(path, &reader, error)) return false;
    capture.format = reader.format();
    capture.lines = reader.lines();
    capture.skippedLines = reader.skippedLines();
    *out = std::move(capture);
    return true;
}

}  // namespace capture
