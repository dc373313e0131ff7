#pragma once

// Captures what the library logs: while alive, fd 2 goes to a temporary
// file and every priority is shown (WLCPROTO_LOG_LEVEL=verbose unless
// another level is given). Both are restored on destruction. In a build
// that logs through the host's liblog, liblog's minimum priority is set from
// the same level and its entries read back in the form below.

#include <string>
#include <vector>

namespace wlctest {

class LogCapture {
public:
    explicit LogCapture(const char *level = "verbose");
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Everything logged so far, exactly as written ("<P>/wlcproto: " and the
    // message, for every entry).
    std::string text() const;
    // One entry per line, without its newline ("E/wlcproto: CRC Error").
    std::vector<std::string> lines() const;
    // Lines logged so far that contain @p fragment.
    std::vector<std::string> matching(const std::string &fragment) const;
    // Forgets what was captured so far.
    void clear();

private:
    int savedStderr_ = -1;
    int captureFd_ = -1;
    std::string savedLevel_;
    bool hadLevel_ = false;
    int savedLiblogPriority_ = 0;  // only with liblog
};

}  // namespace wlctest
