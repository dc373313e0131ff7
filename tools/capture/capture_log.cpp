// Telling the two capture formats apart, and reading a capture file.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "capture_log.h"
#include "capture_parsers.h"

namespace capture {

// Loads a capture file whole, picks the parser by the first non-blank character and returns the
// Capture which that parser filled. The line splitter keeps empty lines as empty strings, so an
// index plus one is the line number in the file.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // Drops one '\r' at most, and never looks before the start of this line: "a\r\n" gives
        // "a", "\n" gives "".
        size_t stop = end;
        if (stop > pos && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(pos, stop - pos));
        pos = end + 1;
    }
    return lines;
}

Capture parseCapture(const std::string &text)
{
    Capture capture;
    // A wlcsim trace is JSON lines; an strace line never starts with '{'.
    size_t first = text.find_first_not_of(" \t\r\n");
    // Empty or blank text has no first character and is taken as strace.
    if (first != std::string::npos && text[first] == '{') {
        capture.format = CaptureFormat::WlcsimTrace;
        parseWlcsimTrace(text, &capture);
    } else {
        capture.format = CaptureFormat::Strace;
        parseStraceLog(text, &capture);
    }
    return capture;
}

bool readCaptureFile(const std::string &path, Capture *out, std::string *error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = path + ": " + strerror(errno);
            // Closed after the message is built, because close() may change errno.
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    // *out is assigned only once the whole file was read, so a failure leaves it untouched.
    close(fd);
    *out = parseCapture(text);
    return true;
}

} // namespace capture
