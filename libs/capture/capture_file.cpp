#include "capture_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace capture {

CaptureFile::~CaptureFile() { close(); }

bool CaptureFile::open(const std::string &path, std::string *error) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    path_ = path;
    return true;
}

bool CaptureFile::pull(CaptureReader *reader, std::string *error) {
    if (fd_ < 0) return false;
    char buf[65536];
    ssize_t n;
    do {
        n = read(fd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *error = path_ + ": " + strerror(errno);
        return false;
    }
    if (n == 0) {
        if (!pending_.empty()) reader->line(std::move(pending_));
        pending_.clear();
        reader->finish();
        return false;
    }
    const char *p = buf, *end = buf + n;
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!nl) {
            pending_.append(p, end);
            break;
        }
        pending_.append(p, nl);
        reader->line(std::move(pending_));
        pending_.clear();
        p = nl + 1;
    }
    return true;
}

bool CaptureFile::rewind(std::string *error) {
    pending_.clear();
    if (lseek(fd_, 0, SEEK_SET) < 0) {
        *error = path_ + ": " + strerror(errno);
        return false;
    }
    return true;
}

void CaptureFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

}  // namespace capture
