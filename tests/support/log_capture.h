// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Captures what the library logs, with every priority shown (unless another
// level is given) while alive. With the host face, fd 2 goes to a temporary
// file and WLCPROTO_LOG_LEVEL is set from the level; with the Android face,
// liblog's minimum priority is set from the level and every message that
// reaches liblog is written to the same kind of file in the host face's
// form. Everything is restored on destruction. Entries written by a forked
// child land in the same file.

#include <string>
#include <vector>

#include "platform/platform_face.h"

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
    int captureFd_ = -1;
    std::string savedLevel_;
    bool hadLevel_ = false;
#ifdef WLC_ANDROID_FACE
    int savedLiblogPriority_ = 0;
#else
    int savedStderr_ = -1;
#endif
};

}  // namespace wlctest
