// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/library_test.h"
#include "support/log_lines.h"
#include "support/special_files.h"
#include "wlcproto.h"

namespace {

using Lines = std::vector<std::string>;
using wlctest::LogCapture;
using wlctest::logText;

const FwUpdateData kRecord = {{1, 2, 3, 4, 5, 6}, {100, -2, 7, 8, 9, 10}};
const std::string kShortText = "1 2 3 4 5 6 100 -2";
const std::string kLongText = "1 2 3 4 5 6 100 -2 7 8 9 10";

std::string uploadLine(const std::string &text) {
    return "D/wlcproto: upload fwupdate data: " + text + ", ret:" + std::to_string(text.size());
}

// A record on a page that cannot be read: touching it kills the process.
class UnreadableRecord {
public:
    UnreadableRecord() {
        page_ =
            mmap(nullptr, static_cast<size_t>(getpagesize()), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page_ == MAP_FAILED) ADD_FAILURE() << "mmap failed";
    }
    ~UnreadableRecord() {
        if (page_ != MAP_FAILED) munmap(page_, static_cast<size_t>(getpagesize()));
    }
    const FwUpdateData *get() const { return static_cast<const FwUpdateData *>(page_); }

private:
    void *page_;
};

using FwUpdateTest = wlctest::LibraryTest;

// The record is shared with the caller in the ordinary C layout.
TEST(FwUpdateRecord, NaturalLayoutWithoutPacking) {
    EXPECT_EQ(offsetof(FwUpdateData, bytes), 0u);
    EXPECT_EQ(offsetof(FwUpdateData, words), 8u);
    EXPECT_EQ(sizeof(FwUpdateData), 32u);
}

TEST_F(FwUpdateTest, OnlyBitZeroOfFlagsSelectsTheLongForm) {
    const struct {
        uint32_t flags;
        const std::string &text;
    } cases[] = {
        {0, kShortText}, {1, kLongText},           {2, kShortText},
        {3, kLongText},  {0xFFFFFFFE, kShortText}, {0xFFFFFFFF, kLongText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        driver.write("fwupdate_data", std::string(100, '#'));
        LogCapture log;
        EXPECT_EQ(uploadFwUpdateData(&kRecord, c.flags), WLC_OK);
        EXPECT_EQ(driver.read("fwupdate_data"), c.text);
        EXPECT_EQ(log.text(), logText(Lines{uploadLine(c.text)}));
    }
}

TEST_F(FwUpdateTest, ExtremeValues) {
    const FwUpdateData record = {{0, 255, 128, 1, 254, 7},
                                 {INT32_MIN, -1, INT32_MAX, 0, static_cast<int32_t>(0x80000001u), 5}};
    const struct {
        uint32_t flags;
        std::string text;
    } cases[] = {
        {0, "0 255 128 1 254 7 -2147483648 -1"},
        {WLC_FWUPDATE_LONG, "0 255 128 1 254 7 -2147483648 -1 2147483647 0 -2147483647 5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        LogCapture log;
        EXPECT_EQ(uploadFwUpdateData(&record, c.flags), WLC_OK);
        EXPECT_EQ(driver.read("fwupdate_data"), c.text);
        EXPECT_EQ(log.text(), logText(Lines{uploadLine(c.text)}));
    }
}

TEST_F(FwUpdateTest, AttributeThatDoesNotOpenLeavesTheRecordUnread) {
    driver.makeUnopenable("fwupdate_data");
    UnreadableRecord record;
    LogCapture log;
    EXPECT_EQ(uploadFwUpdateData(record.get(), 0), WLC_ERR_IO);
    EXPECT_EQ(log.text(), logText(Lines{"E/wlcproto: Failed to open " + driver.path("fwupdate_data") +
                                        ", err 21: Is a directory"}));
}

// The text reaches the driver when the stream is closed; a refusal there
// is a failure.
TEST_F(FwUpdateTest, DriverThatRefusesTheText) {
    const std::string path = driver.path("fwupdate_data");
    wlctest::makeRefusingWrites(path);
    LogCapture log;
    EXPECT_EQ(uploadFwUpdateData(&kRecord, 0), WLC_ERR_IO);
    EXPECT_EQ(log.text(), logText(Lines{uploadLine(kShortText), "E/wlcproto: Failed to write " + path +
                                                                    ", err 28: No space left on device"}));
}

TEST_F(FwUpdateTest, NullRecordIsRefused) {
    LogCapture log;
    EXPECT_EQ(uploadFwUpdateData(nullptr, 1), WLC_ERR_INVALID);
    EXPECT_FALSE(driver.exists("fwupdate_data"));
    EXPECT_EQ(log.text(), "");
}

TEST(FwUpdate, BeforeSetUp) {
    UnreadableRecord record;
    LogCapture log;
    EXPECT_EQ(uploadFwUpdateData(record.get(), 0), WLC_ERR_IO);
    EXPECT_EQ(log.text(),
              logText(Lines{"E/wlcproto: Failed to open (no path: initWlcProto has not run), err 2: "
                            "No such file or directory"}));
}

}  // namespace
