// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "setup/attribute_store.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/driver_dir.h"
#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/special_files.h"

namespace {

using wlc::OpenFailureLog;
using wlc::StoreBuffering;
using wlc::StoreCheck;
using wlc::StoreOutcome;
using wlc::StoreResult;
using wlc::StoreRule;
using wlctest::DriverDir;

// Which part of a refused store counts: a refusal reaches a buffered stream
// only on its close, an unbuffered one already on the write call.
struct RefusalCase {
    const char *name;
    StoreBuffering buffering;
    StoreCheck check;
    StoreOutcome outcome;
    int written;  // sign of the write call's result: 1 for >= 0, -1 for < 0
};

const RefusalCase kRefusalCases[] = {
    {"buffered, write and close", StoreBuffering::kStream, StoreCheck::kWriteAndClose, StoreOutcome::kRefused,
     1},
    {"buffered, write only", StoreBuffering::kStream, StoreCheck::kWrite, StoreOutcome::kStored, 1},
    {"unbuffered, write only", StoreBuffering::kUnbuffered, StoreCheck::kWrite, StoreOutcome::kRefused, -1},
    {"unbuffered, write and close", StoreBuffering::kUnbuffered, StoreCheck::kWriteAndClose,
     StoreOutcome::kRefused, -1},
    {"unbuffered, unexamined", StoreBuffering::kUnbuffered, StoreCheck::kNone, StoreOutcome::kStored, -1},
    {"whole, unexamined", StoreBuffering::kWhole, StoreCheck::kNone, StoreOutcome::kStored, 1},
    {"whole, write and close", StoreBuffering::kWhole, StoreCheck::kWriteAndClose, StoreOutcome::kRefused, 1},
};

TEST(AttributeStore, RefusalCountsOnlyWhereTheRuleExaminesIt) {
    DriverDir driver;
    const std::string path = driver.path("qiid");
    wlctest::makeRefusingWrites(path);
    wlctest::DescriptorLeakCheck leakCheck;
    for (const RefusalCase &c : kRefusalCases) {
        SCOPED_TRACE(c.name);
        wlctest::LogCapture log;
        const StoreRule rule{"w", c.buffering, c.check, OpenFailureLog::kCannotOpenForWrite};
        const StoreResult result = wlc::storeAttributeText(path.c_str(), rule, "%d", 4660);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.written < 0 ? -1 : 1, c.written);
        EXPECT_EQ(result.error, c.outcome == StoreOutcome::kRefused ? ENOSPC : 0);
        // The refusal is the caller's to log.
        EXPECT_EQ(log.text(), "");
    }
}

TEST(AttributeStore, StoredTextAndBytesReachTheAttribute) {
    DriverDir driver;
    const StoreRule text{"wb", StoreBuffering::kUnbuffered, StoreCheck::kWriteAndClose,
                         OpenFailureLog::kCannotOpenForWrite};
    StoreResult result = wlc::storeAttributeText(driver.path("txlen").c_str(), text, "%zx", size_t{18});
    EXPECT_EQ(result.outcome, StoreOutcome::kStored);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(driver.read("txlen"), "12");

    const StoreRule bytes{"wb", StoreBuffering::kWhole, StoreCheck::kWriteAndClose,
                          OpenFailureLog::kCannotOpenForWrite};
    const uint8_t packet[] = {0x21, 0x00, 0x7f};
    result = wlc::storeAttributeBytes(driver.path("txdata").c_str(), bytes, packet, sizeof packet);
    EXPECT_EQ(result.outcome, StoreOutcome::kStored);
    EXPECT_EQ(driver.read("txdata"), std::string("\x21\x00\x7f", 3));

    // No bytes: the attribute is opened and truncated, nothing is written,
    // and that is no failure.
    result = wlc::storeAttributeBytes(driver.path("txdata").c_str(), bytes, nullptr, 0);
    EXPECT_EQ(result.outcome, StoreOutcome::kStored);
    EXPECT_EQ(driver.read("txdata"), "");
}

struct OpenFailureCase {
    OpenFailureLog kind;
    const char *line;  // {path} stands for the attribute's path
};

const OpenFailureCase kOpenFailureCases[] = {
    {OpenFailureLog::kCannotOpenForWrite, "E/wlcproto: Cannot open for write: {path}"},
    {OpenFailureLog::kCannotOpenForWriteWarning, "W/wlcproto: Cannot open for write: {path}"},
    {OpenFailureLog::kCannotOpenCcreset, "E/wlcproto: Cannot open ccreset path: {path}"},
    {OpenFailureLog::kCannotOpenAuthstart, "W/wlcproto: Cannot open authstart path: {path}"},
    {OpenFailureLog::kFailedToOpen, "E/wlcproto: Failed to open {path}, err 6: No such device or address"},
};

// The writer is never called for an attribute that does not open, and the
// rule's line is the only one logged.
TEST(AttributeStore, FailedOpenLogsTheRuleLineAndWritesNothing) {
    DriverDir driver;
    const std::string path = driver.path("ccreset");
    wlctest::makeExistingUnopenable(path);
    for (const OpenFailureCase &c : kOpenFailureCases) {
        std::string expected = c.line;
        expected.replace(expected.find("{path}"), 6, path);
        SCOPED_TRACE(expected);
        wlctest::LogCapture log;
        bool called = false;
        const StoreRule rule{"w", StoreBuffering::kStream, StoreCheck::kWriteAndClose, c.kind};
        const StoreResult result = wlc::storeAttribute(
            path.c_str(), rule,
            [](FILE *, void *context) {
                *static_cast<bool *>(context) = true;
                return 0;
            },
            &called);
        EXPECT_EQ(result.outcome, StoreOutcome::kNotOpened);
        EXPECT_EQ(result.error, ENXIO);
        EXPECT_FALSE(called);
        EXPECT_EQ(log.lines(), std::vector<std::string>{expected});
    }
}

// The control wrapper: a refusal is logged and is an I/O error; a failed
// open gives the caller's own status.
TEST(AttributeStore, WriteAttributeTextMapsOutcomes) {
    DriverDir driver;
    const StoreRule rule{"wb", StoreBuffering::kUnbuffered, StoreCheck::kWriteAndClose,
                         OpenFailureLog::kCannotOpenForWrite};
    wlctest::LogCapture log;
    EXPECT_EQ(wlc::writeAttributeText(driver.path("qiid").c_str(), rule, WLC_ERR_INVALID, "%d", 7), WLC_OK);
    EXPECT_EQ(driver.read("qiid"), "7");

    wlctest::makeExistingUnopenable(driver.path("features"));
    EXPECT_EQ(wlc::writeAttributeText(driver.path("features").c_str(), rule, WLC_ERR_INVALID, "%d", 7),
              WLC_ERR_INVALID);

    wlctest::makeRefusingWrites(driver.path("authtype"));
    log.clear();
    EXPECT_EQ(wlc::writeAttributeText(driver.path("authtype").c_str(), rule, WLC_ERR_INVALID, "%x", 1),
              WLC_ERR_IO);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E/wlcproto: Failed to write " + driver.path("authtype") +
                                                    ", err 28: No space left on device"});
}

}  // namespace
