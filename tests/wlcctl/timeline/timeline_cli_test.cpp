// wlcctl-timeline's command line: what it refuses, with which message and
// exit code, and that it reads what it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timeline_runner.h"

namespace {

using wlctimelinetest::runTimeline;

const char kEvent[] =
    R"({"ts_ns":1000000,"ev":"write","attr":"txlen","hex":"35","data":"5","result":1})"
    "\n";

struct RefusalCase {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err;
};

TEST(TimelineCli, RefusesWhatIsNotACaptureOrAValidCommandLine) {
    const std::vector<RefusalCase> cases = {
        {{}, "not json\n", 65, "wlcctl-timeline: stdin: neither a wlcsim trace nor an strace log\n"},
        {{}, "{\"some\":\"json\"}\n", 65,
         "wlcctl-timeline: stdin: neither a wlcsim trace nor an strace log\n"},
        {{}, "", 65, "wlcctl-timeline: stdin: empty\n"},
        {{}, "123 09:00:00.000001 openat(AT_FDCWD, \"/etc/passwd\", O_RDONLY) = 3 <0.000010>\n", 65,
         "wlcctl-timeline: stdin: an strace log without any driver attribute access\n"},
        {{"--chrome"}, "\n\n", 65, "wlcctl-timeline: stdin: empty\n"},
        {{"/nonexistent/trace"}, "", 66, "wlcctl-timeline: cannot open /nonexistent/trace\n"},
        {{"--chrome", "--html"}, kEvent, 64, "wlcctl-timeline: --chrome and --html exclude each other\n"},
        {{"--all", "--chrome"}, kEvent, 64, "wlcctl-timeline: --all applies to the text timeline only\n"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.input);
        const wlcctltest::ToolResult result = runTimeline(c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

TEST(TimelineCli, UnknownOptionShowsTheUsage) {
    const wlcctltest::ToolResult result = runTimeline({"--bogus"}, kEvent);
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_EQ(result.err.rfind("wlcctl-timeline: unknown option --bogus\nUsage: wlcctl-timeline ", 0), 0u)
        << result.err;
}

TEST(TimelineCli, SkipsLinesCutShortAndSaysSo) {
    const wlcctltest::ToolResult result = runTimeline({}, std::string(kEvent) + "{\"ts_ns\":20");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "    0.000 ms  txlen         write \"5\"\n");
    EXPECT_EQ(result.err, "wlcctl-timeline: stdin: skipped 1 line not understood\n");
}

// The timeline reads a trace's hex by the capture reader's rule: an event
// whose hex is not pairs of hex digits is skipped and counted.
TEST(TimelineCli, AnEventWithBrokenHexIsSkippedAndCounted) {
    const wlcctltest::ToolResult result = runTimeline(
        {}, std::string(kEvent) +
                R"({"ts_ns":2000000,"ev":"write","attr":"txlen","hex":"3","data":"5","result":1})" "\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "    0.000 ms  txlen         write \"5\"\n");
    EXPECT_EQ(result.err, "wlcctl-timeline: stdin: skipped 1 line not understood\n");
}

}  // namespace
