// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "platform/log.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform_face.h"

namespace {

// Logs one error line with errno set to EBUSY while stderr is closed (so the
// write fails), and returns errno as the log call left it.
int errnoAfterErrorLogWithStderrClosed() {
    const int savedStderr = dup(STDERR_FILENO);
    close(STDERR_FILENO);
    errno = EBUSY;
    logPrint(wlc::kLogError, "Cannot open for write: %s\n", "/d/qiid");
    const int after = errno;
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    return after;
}

}  // namespace

#ifndef WLC_ANDROID_FACE

// The host face: stderr, and WLCPROTO_LOG_LEVEL.
namespace {

using wlc::logPrint;

// Points stderr at one end of a SOCK_SEQPACKET pair while alive. Each
// write() on it arrives as its own record, so what comes back shows both the
// bytes and how many writes carried them.
class StderrRecords {
public:
    StderrRecords() {
        if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends_) != 0) {
            ADD_FAILURE() << "socketpair failed";
            return;
        }
        savedStderr_ = dup(STDERR_FILENO);
        dup2(ends_[0], STDERR_FILENO);
    }
    ~StderrRecords() {
        dup2(savedStderr_, STDERR_FILENO);
        close(savedStderr_);
        close(ends_[0]);
        close(ends_[1]);
    }

    // Every record written so far, one entry per write().
    std::vector<std::string> records() {
        std::vector<std::string> result;
        char buffer[8192];
        ssize_t got;
        while ((got = recv(ends_[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            result.emplace_back(buffer, static_cast<size_t>(got));
        }
        return result;
    }

private:
    int ends_[2] = {-1, -1};
    int savedStderr_ = -1;
};

void setLevel(const char *level) {
    if (level == nullptr) {
        unsetenv("WLCPROTO_LOG_LEVEL");
    } else {
        setenv("WLCPROTO_LOG_LEVEL", level, 1);
    }
}

using Records = std::vector<std::string>;

TEST(Log, EachMessageIsOneWriteOfPriorityTagAndText) {
    setLevel("verbose");
    StderrRecords stderrRecords;
    logPrint(wlc::kLogError, "Failed to open %s, err %d: %s\n", "/d/serial_number", 2,
             "No such file or directory");
    logPrint(wlc::kLogDebug, "val=%lx type=%x serial=%s\n", 0x12345678ul, 0x12u, "12345678");
    logPrint(wlc::kLogWarn, "WPC not ready\n");
    // The message carries its own line end; none is added.
    logPrint(wlc::kLogInfo, "no line end");
    EXPECT_EQ(stderrRecords.records(),
              (Records{"E/wlcproto: Failed to open /d/serial_number, err 2: No such file or directory\n",
                       "D/wlcproto: val=12345678 type=12 serial=12345678\n", "W/wlcproto: WPC not ready\n",
                       "I/wlcproto: no line end"}));
}

TEST(Log, LevelSelectsLowestPriorityShown) {
    struct Case {
        const char *level;  // nullptr: WLCPROTO_LOG_LEVEL unset
        const char *shown;  // priority letters that get through
    };
    const Case cases[] = {
        {"verbose", "VDIWEF"}, {"debug", "DIWEF"}, {"info", "IWEF"}, {"warn", "WEF"},  {"error", "EF"},
        {"silent", ""},        {nullptr, "IWEF"},  {"", "IWEF"},     {"loud", "IWEF"},
    };
    const struct {
        int priority;
        char letter;
    } priorities[] = {
        {wlc::kLogVerbose, 'V'}, {wlc::kLogDebug, 'D'}, {wlc::kLogInfo, 'I'},
        {wlc::kLogWarn, 'W'},    {wlc::kLogError, 'E'}, {wlc::kLogFatal, 'F'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level == nullptr ? "(unset)" : c.level);
        setLevel(c.level);
        StderrRecords stderrRecords;
        Records expected;
        for (const auto &p : priorities) {
            logPrint(p.priority, "m%d\n", p.priority);
            const bool shown = std::string(c.shown).find(p.letter) != std::string::npos;
            // Debug-only work is skipped by this answer: it must match the line.
            EXPECT_EQ(wlc::logShown(p.priority), shown) << p.letter;
            if (shown) {
                expected.push_back(std::string(1, p.letter) + "/wlcproto: m" + std::to_string(p.priority) +
                                   "\n");
            }
        }
        EXPECT_EQ(stderrRecords.records(), expected);
    }
}

TEST(Log, OverlongMessageIsCutInOneWriteAndKeepsItsLineEnd) {
    setLevel("verbose");
    StderrRecords stderrRecords;
    const std::string text(6000, 'a');
    logPrint(wlc::kLogError, "%s\n", text.c_str());
    Records records = stderrRecords.records();
    ASSERT_EQ(records.size(), 1u);
    const std::string prefix = "E/wlcproto: ";
    ASSERT_GT(records[0].size(), prefix.size() + 1000);
    EXPECT_EQ(records[0].compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(records[0].back(), '\n');
    EXPECT_EQ(records[0].find_first_not_of('a', prefix.size()), records[0].size() - 1);
}

// Callers log a failure and then return by errno; a failing stderr must not
// change it.
TEST(Log, KeepsErrnoEvenWhenStderrFails) {
    setLevel("verbose");
    EXPECT_EQ(errnoAfterErrorLogWithStderrClosed(), EBUSY);
}

}  // namespace

#else  // WLC_ANDROID_FACE

// The Android face: every message goes to liblog, recorded here in place of
// liblog's own logger.
#include <android/log.h>

#include "support/liblog_hook.h"

namespace {

using wlc::logPrint;

struct Entry {
    int priority;
    std::string tag;
    std::string message;
    bool operator==(const Entry &other) const {
        return priority == other.priority && tag == other.tag && message == other.message;
    }
};

std::ostream &operator<<(std::ostream &out, const Entry &entry) {
    return out << entry.priority << " " << entry.tag << " [" << entry.message << "]";
}

std::vector<Entry> recorded;

void record(int priority, const char *tag, const char *message) {
    recorded.push_back({priority, tag != nullptr ? tag : "(null)", message});
}

// Records what reaches liblog while alive, with liblog's minimum priority
// set to @p minimum.
class LiblogRecorder {
public:
    explicit LiblogRecorder(int minimum) : savedMinimum_(__android_log_set_minimum_priority(minimum)) {
        recorded.clear();
        wlctest::setLiblogHandler(record);
    }
    ~LiblogRecorder() {
        wlctest::setLiblogHandler(nullptr);
        __android_log_set_minimum_priority(savedMinimum_);
    }

private:
    int savedMinimum_;
};

TEST(AndroidLog, EachPriorityAndMessageReachesLiblogExactly) {
    LiblogRecorder recorder(ANDROID_LOG_VERBOSE);
    logPrint(wlc::kLogVerbose, "verbose %d\n", 2);
    logPrint(wlc::kLogDebug, "val=%lx type=%x serial=%s\n", 0x12345678ul, 0x12u, "12345678");
    logPrint(wlc::kLogInfo, "Run ccreset done\n");
    logPrint(wlc::kLogWarn, "WPC not ready\n");
    logPrint(wlc::kLogError, "Failed to open %s, err %d: %s\n", "/d/serial_number", 2,
             "No such file or directory");
    logPrint(wlc::kLogFatal, "no line end");
    EXPECT_EQ(recorded, (std::vector<Entry>{
                            {ANDROID_LOG_VERBOSE, "wlcproto", "verbose 2\n"},
                            {ANDROID_LOG_DEBUG, "wlcproto", "val=12345678 type=12 serial=12345678\n"},
                            {ANDROID_LOG_INFO, "wlcproto", "Run ccreset done\n"},
                            {ANDROID_LOG_WARN, "wlcproto", "WPC not ready\n"},
                            {ANDROID_LOG_ERROR, "wlcproto",
                             "Failed to open /d/serial_number, err 2: No such file or directory\n"},
                            {ANDROID_LOG_FATAL, "wlcproto", "no line end"},
                        }));
}

// Debug-only work is done only when logShown() says yes; liblog's own
// filter must agree with it, or lines would be lost or formatted for
// nothing.
TEST(AndroidLog, LogShownAgreesWithWhatLiblogWrites) {
    struct Case {
        const char *name;
        int minimum;
        int lowestShown;  // ANDROID_LOG_SILENT: none
    };
    const Case cases[] = {
#ifndef __ANDROID__
        // With no minimum set, a host's liblog shows info and above (a
        // device's follows the log.tag properties).
        {"default", ANDROID_LOG_DEFAULT, ANDROID_LOG_INFO},
#endif
        {"verbose", ANDROID_LOG_VERBOSE, ANDROID_LOG_VERBOSE},
        {"debug", ANDROID_LOG_DEBUG, ANDROID_LOG_DEBUG},
        {"info", ANDROID_LOG_INFO, ANDROID_LOG_INFO},
        {"warn", ANDROID_LOG_WARN, ANDROID_LOG_WARN},
        {"error", ANDROID_LOG_ERROR, ANDROID_LOG_ERROR},
        {"silent", ANDROID_LOG_SILENT, ANDROID_LOG_SILENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiblogRecorder recorder(c.minimum);
        for (int priority = wlc::kLogVerbose; priority <= wlc::kLogFatal; ++priority) {
            SCOPED_TRACE(priority);
            recorded.clear();
            const bool shown = wlc::logShown(priority);
            logPrint(priority, "m\n");
            EXPECT_EQ(shown, !recorded.empty());
            EXPECT_EQ(shown, priority >= c.lowestShown);
        }
    }
}

// Callers log a failure and then return by errno; liblog must not change it.
TEST(AndroidLog, KeepsErrno) {
    LiblogRecorder recorder(ANDROID_LOG_VERBOSE);
    wlctest::setLiblogHandler(nullptr);  // liblog's own logger, to stderr
    EXPECT_EQ(errnoAfterErrorLogWithStderrClosed(), EBUSY);
}

}  // namespace

#endif  // WLC_ANDROID_FACE
