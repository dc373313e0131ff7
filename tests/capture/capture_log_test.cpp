// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture_file.h"
#include "capture_log.h"

namespace {

TEST(CaptureFormat, ToldApartByContent) {
    const struct {
        const char *name;
        const char *text;
        capture::CaptureFormat format;
        size_t steps;
    } cases[] = {
        {"trace",
         "{\"ts_ns\":1,\"ev\":\"release\",\"path\":\"wireless/device/txlen\",\"attr\":\"txlen\",\"fh\":2}\n",
         capture::CaptureFormat::WlcsimTrace, 1},
        {"trace after blank lines", "\n  \n{\"ts_ns\":1,\"ev\":\"ccreset\"}\n",
         capture::CaptureFormat::WlcsimTrace, 0},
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

// Feeds `lines` one at a time; for each, the lines (1-based) of the steps
// handed on right after it.
std::vector<std::vector<size_t>> handedOnAfterEachLine(const std::vector<std::string> &lines) {
    std::vector<size_t> got;
    capture::CaptureReader reader([&got](capture::CaptureStep &&step) { got.push_back(step.line); });
    std::vector<std::vector<size_t>> out;
    for (const std::string &line : lines) {
        reader.line(line);
        out.push_back(got);
        got.clear();
    }
    reader.finish();
    out.push_back(got);
    return out;
}

// Reading holds a step only while something before it is not known yet:
// an strace call that has not resumed, a trace poll whose end is to come.
TEST(CaptureReader, HandsEachStepOnAsSoonAsItIsFinal) {
    const std::string txlen = "3</m/wireless/device/txlen>", rxdone = "4</m/wireless/device/rxdone>";
    const std::vector<std::vector<size_t>> strace = handedOnAfterEachLine({
        "[pid 1] 10:00:00.000001 close(" + txlen + ") = 0",
        "[pid 2] 10:00:00.000002 poll([{fd=" + rxdone + ", events=POLLPRI}], 1, 5000 <unfinished ...>",
        "[pid 1] 10:00:00.000003 close(" + txlen + ") = 0",
        "[pid 2] 10:00:00.000004 <... poll resumed>) = 0 (Timeout)",
        "[pid 1] 10:00:00.000005 close(" + txlen + ") = 0",
    });
    EXPECT_EQ(strace, (std::vector<std::vector<size_t>>{{1}, {}, {}, {2, 3}, {5}, {}}));

    const std::string poll = R"({"ev":"poll","attr":"rxdone","fh":4,"changed":false,)";
    const std::vector<std::vector<size_t>> trace = handedOnAfterEachLine({
        poll + R"("ts_ns":1000})",
        R"({"ts_ns":1100,"ev":"read","attr":"txlen","fh":3,"hex":"35"})",
        poll + R"("ts_ns":1200})",
        R"({"ts_ns":1300,"ev":"release","attr":"rxdone","fh":4})",
        R"({"ts_ns":1400,"ev":"read","attr":"txlen","fh":3,"hex":"35"})",
    });
    EXPECT_EQ(trace, (std::vector<std::vector<size_t>>{{}, {}, {}, {1, 2, 4}, {5}, {}}));
}

// A call that never resumes holds what came after it up to the end, then
// is counted as not understood; lines cut anywhere read the same.
TEST(CaptureReader, AnUnfinishedCallHoldsLaterStepsUntilTheEnd) {
    const std::vector<std::vector<size_t>> got = handedOnAfterEachLine({
        "[pid 2] 10:00:00.000002 read(4</m/wireless/device/rxdone>,  <unfinished ...>",
        "[pid 1] 10:00:00.000003 close(3</m/wireless/device/txlen>) = 0",
    });
    EXPECT_EQ(got, (std::vector<std::vector<size_t>>{{}, {}, {2}}));
}

TEST(CaptureFile, ReadsAFileAndNamesTheOneItCannotRead) {
    char path[] = "/tmp/capture_log_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // A long first line crosses the reader's buffer; the last has no line end.
    const std::string text = "7 10:00:00.000001 write(3</m/wireless/device/txdata>, \"" +
                             std::string(100000, 'a') + "\", 100000) = 100000\r\nnonsense";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    capture::Capture got;
    std::string error;
    ASSERT_TRUE(capture::readCaptureFile(path, &got, &error)) << error;
    EXPECT_EQ(got.lines, 2u);
    ASSERT_EQ(got.steps.size(), 1u);
    EXPECT_EQ(got.steps[0].bytes, std::string(100000, 'a'));
    EXPECT_EQ(got.skippedLines, 1u);
    unlink(path);

    EXPECT_FALSE(capture::readCaptureFile(path, &got, &error));
    EXPECT_EQ(error, std::string(path) + ": No such file or directory");
    EXPECT_FALSE(capture::readCaptureFile("/", &got, &error));
    EXPECT_EQ(error, "/: Is a directory");
}

// A capture from a pipe (`--replay /dev/stdin`, `<(...)`) can be read again
// when opened as rereadable, and is read as it comes otherwise.
TEST(CaptureFile, APipeIsRereadableOnlyWhenAskedFor) {
    const std::string text =
        "7 10:00:00.000001 write(3</m/wireless/device/txlen>, \"4\", 1) = 1\n"
        "7 10:00:00.000002 read(4</m/wireless/device/rxlen>, \"5\", 4096) = 1\n";
    const struct {
        capture::CaptureFile::Pipes pipes;
        bool rewinds;
        size_t secondSteps;
    } cases[] = {
        {capture::CaptureFile::Pipes::Rereadable, true, 2},
        {capture::CaptureFile::Pipes::ReadOnce, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rewinds ? "rereadable" : "read once");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
        capture::CaptureFile file;
        std::string error;
        ASSERT_TRUE(file.open("/proc/self/fd/" + std::to_string(fds[0]), &error, c.pipes)) << error;
        close(fds[0]);
        for (int pass = 0; pass < 2; ++pass) {
            size_t steps = 0;
            capture::CaptureReader reader([&](capture::CaptureStep &&) { ++steps; });
            while (file.pull(&reader, &error)) {
            }
            EXPECT_EQ(error, "");
            EXPECT_EQ(steps, pass == 0 ? 2u : c.secondSteps);
            if (pass == 0) {
                EXPECT_EQ(file.rewind(&error), c.rewinds) << error;
            }
            error.clear();
        }
    }
}

}  // namespace
