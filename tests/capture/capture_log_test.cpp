#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "capture_log.h"

namespace {

TEST(CaptureFormat, ToldApartByContent)
{
    const struct {
        const char *name;
        const char *text;
        capture::CaptureFormat format;
        size_t steps;
    } cases[] = {
        {"trace", "{\"ts_ns\":1,\"ev\":\"release\",\"path\":\"wireless/device/txlen\",\"attr\":\"txlen\",\"fh\":2}\n",
         capture::CaptureFormat::WlcsimTrace, 1},
        {"trace after blank lines", "\n  \n{\"ts_ns\":1,\"ev\":\"ccreset\"}\n", capture::CaptureFormat::WlcsimTrace, 0},
        {"strace", "5 10:00:00.000001 close(3</m/wireless/device/txlen>) = 0 <0.000010>\n",
         capture::CaptureFormat::Strace, 1},
        {"empty", "", capture::CaptureFormat::Strace, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        capture::Capture got = capture::parseCapture(c.text);
        EXPECT_EQ(got.format, c.format);
        EXPECT_EQ(got.steps.size(), c.steps);
        EXPECT_EQ(got.skippedLines, 0u);
    }
}

TEST(CaptureFile, ReadsAFileAndNamesTheOneItCannotRead)
{
    char path[] = "/tmp/capture_log_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "7 10:00:00.000001 close(3</m/wireless/device/txlen>) = 0\nnonsense\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    capture::Capture got;
    std::string error;
    ASSERT_TRUE(capture::readCaptureFile(path, &got, &error)) << error;
    EXPECT_EQ(got.lines, 2u);
    EXPECT_EQ(got.steps.size(), 1u);
    EXPECT_EQ(got.skippedLines, 1u);
    unlink(path);

    EXPECT_FALSE(capture::readCaptureFile(path, &got, &error));
    EXPECT_EQ(error, std::string(path) + ": No such file or directory");
    EXPECT_FALSE(capture::readCaptureFile("/", &got, &error));
    EXPECT_EQ(error, "/: Is a directory");
}

} // namespace
