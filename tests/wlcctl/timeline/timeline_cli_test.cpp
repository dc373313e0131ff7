// wlcctl-timeline's command line: what it refuses, with which message and
// exit code, and that it reads what it is given.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/address_space_limit.h"
#include "timeline_runner.h"

namespace {

using wlctimelinetest::runTimeline;

const char kEvent[] = R"({"ts_ns":1000000,"ev":"write","attr":"txlen","hex":"35","data":"5","result":1})"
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
        {{},
         "{\"some\":\"json\"}\n",
         65,
         "wlcctl-timeline: stdin: neither a wlcsim trace nor an strace log\n"},
        {{}, "", 65, "wlcctl-timeline: stdin: empty\n"},
        // Bytes of no format, blank lines among them, are no strace log.
        {{},
         std::string("\x8f\x00\x13\n\n \n\xfe\xff*\n", 11),
         65,
         "wlcctl-timeline: stdin: neither a wlcsim trace nor an strace log\n"},
        {{},
         "123 09:00:00.000001 openat(AT_FDCWD, \"/etc/passwd\", O_RDONLY) = 3 <0.000010>\n",
         65,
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
    const wlcctltest::ToolResult result =
        runTimeline({}, std::string(kEvent) +
                            R"({"ts_ns":2000000,"ev":"write","attr":"txlen","hex":"3","data":"5","result":1})"
                            "\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "    0.000 ms  txlen         write \"5\"\n");
    EXPECT_EQ(result.err, "wlcctl-timeline: stdin: skipped 1 line not understood\n");
}

}  // namespace

namespace {

// Times that are no time are skipped and counted like any line not
// understood; time that goes backwards is reported, and every time counts
// from the first step.
TEST(TimelineCli, DistrustsTimesThatAreNoTimeAndSaysWhenTimeGoesBack) {
    const std::string write = R"(,"ev":"write","attr":"txlen","hex":"35","data":"5","result":1})";
    const std::string trace = "{\"ts_ns\":1e300" + write + "\n" + "{\"ts_ns\":18446744073709551615" + write +
                              "\n" + "{\"ts_ns\":-5" + write + "\n" + "{\"ts_ns\":3000000" + write + "\n" +
                              "{\"ts_ns\":1000000" + write + "\n";
    const wlcctltest::ToolResult result = runTimeline({}, trace);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              "    0.000 ms  txlen         write \"5\"\n"
              "   -2.000 ms  txlen         write \"5\"\n");
    EXPECT_EQ(result.err,
              "wlcctl-timeline: stdin: skipped 3 lines not understood\n"
              "wlcctl-timeline: stdin: time went backwards at 1 step; times count from the first step\n");
}

// A trace that stops inside a request (the simulator could not write on)
// says so, and does not call the request failed.
TEST(TimelineCli, ACaptureEndingInsideARequestIsCutShortNotFailed) {
    const std::string trace = R"({"ts_ns":0,"ev":"read","attr":"wpc_ready","hex":"31","data":"1"})"
                              "\n"
                              R"({"ts_ns":1000000,"ev":"write","attr":"txdata","hex":"250201029c"})"
                              "\n";
    const wlcctltest::ToolResult result = runTimeline({}, trace);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              "    0.000 ms  wpc_ready     read \"1\"\n"
              "    1.000 ms  txdata        write 5 bytes 250201029c\n"
              "                            frame type 0x05 seq 1, 2 payload bytes 0102, CRC 9c ok\n"
              "    1.000 ms  request 1     prop type 0x05 seq 1: capture cut short inside the request; "
              "no done-flag wait; first request\n");
}

// The exports are written as the captures are read, to a file of their
// own: a later capture that is refused, or no temporary file, leaves
// nothing on stdout, not the part made before.
TEST(TimelineCli, AnExportThatFailsLeavesNothingOnStdout) {
    char dir[] = "/tmp/timeline-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string good = std::string(dir) + "/good.jsonl", bad = std::string(dir) + "/bad.log";
    std::ofstream(good) << kEvent;
    std::ofstream(bad) << "not a capture\n";
    const struct {
        const char *option;
        std::string begins, ends;
    } cases[] = {
        {"--chrome", "{\"traceEvents\":[{\"ph\":\"M\"", "],\"displayTimeUnit\":\"ms\"}\n"},
        {"--html", "<!DOCTYPE html>\n", "</script>\n</body>\n</html>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        const wlcctltest::ToolResult whole = runTimeline({c.option, good});
        EXPECT_EQ(whole.exitCode, 0);
        EXPECT_EQ(whole.out.rfind(c.begins, 0), 0u) << whole.out;
        ASSERT_GE(whole.out.size(), c.ends.size());
        EXPECT_EQ(whole.out.substr(whole.out.size() - c.ends.size()), c.ends);
        const wlcctltest::ToolResult failed = runTimeline({c.option, good, bad});
        EXPECT_EQ(failed.exitCode, 65);
        EXPECT_EQ(failed.err, "wlcctl-timeline: " + bad + ": neither a wlcsim trace nor an strace log\n");
        EXPECT_EQ(failed.out, "");

        // The child inherits TMPDIR (set here, not through a shell, so that a
        // cross build still starts it under its emulator).
        const char *const tmpdir = getenv("TMPDIR");
        const std::string savedTmpdir = tmpdir ? tmpdir : "";
        setenv("TMPDIR", (std::string(dir) + "/missing").c_str(), 1);
        const wlcctltest::ToolResult noTemp = runTimeline({c.option, good});
        if (tmpdir)
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(noTemp.exitCode, 73);
        EXPECT_EQ(noTemp.err, "wlcctl-timeline: cannot create a temporary file: No such file or directory\n");
        EXPECT_EQ(noTemp.out, "");
    }
    unlink(good.c_str());
    unlink(bad.c_str());
    rmdir(dir);
}

// A capture whose time goes backwards makes the same page from a file
// (read again, held whole) as from stdin (held whole from the start), and
// says so once.
TEST(TimelineCli, APageOfACaptureWhoseTimeGoesBackwardsIsMadeFromAllOfIt) {
    char dir[] = "/tmp/timeline-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/back.jsonl";
    const std::string text =
        std::string(kEvent) +
        R"({"ts_ns":3000000,"ev":"write","attr":"txlen","hex":"35","data":"5","result":1})"
        "\n"
        R"({"ts_ns":2000000,"ev":"write","attr":"txlen","hex":"35","data":"5","result":1})"
        "\n";
    std::ofstream(file) << text;
    const wlcctltest::ToolResult fromFile = runTimeline({"--html", file});
    const wlcctltest::ToolResult fromStdin = runTimeline({"--html"}, text);
    EXPECT_EQ(fromFile.exitCode, 0);
    EXPECT_EQ(fromFile.err, "wlcctl-timeline: " + file +
                                ": time went backwards at 1 step; times count from the first step\n");
    EXPECT_EQ(fromStdin.err,
              "wlcctl-timeline: stdin: time went backwards at 1 step; times count from the first step\n");
    std::string page = fromFile.out;
    for (size_t at; (at = page.find(file)) != std::string::npos;)
        page.replace(at, file.size(), "stdin");
    EXPECT_EQ(page, fromStdin.out);
    unlink(file.c_str());
    rmdir(dir);
}

// An input larger than the memory allows: one line naming it and the limit,
// exit 70, nothing on stdout. Not "empty".
TEST(TimelineCli, AnInputTooLargeForTheMemoryEndsWithExit70) {
    if (!wlctest::kAddressSpaceLimitWorks) GTEST_SKIP() << "RLIMIT_AS cannot work under AddressSanitizer";
    if (!wlcctltest::targetEmulator().empty()) GTEST_SKIP() << "the limit would apply to the emulator";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"/dev/zero"}, std::vector<std::string>{"--chrome", "/dev/zero"}}) {
        wlcctltest::RunOptions options;
        options.program = "/bin/sh";
        options.hostProgram = true;
        const wlcctltest::ToolResult result = wlcctltest::runTool(
            wlctest::underAddressSpaceLimit(WLCCTL_TIMELINE_BINARY, args), 60000, options);
        EXPECT_EQ(result.exitCode, 70);
        EXPECT_EQ(result.err,
                  "wlcctl-timeline: /dev/zero: input too large for the memory available "
                  "(address-space limit " +
                      std::to_string(wlctest::kLimitMiB) + " MiB)\n");
        EXPECT_EQ(result.out, "");
    }
}

// The timeline skips and counts the same lines of the shared fixture
// captures as the capture library and the Python reader do (their expected
// files give the count).
TEST(TimelineCli, SkipsTheLinesTheSharedFixturesNameAndNoOthers) {
    for (const char *name : {"prop_request", "faults_and_controls", "unreadable_lines"}) {
        const std::string capture = std::string(WLC_SHARED_CAPTURES) + "/" + name;
        SCOPED_TRACE(capture);
        std::ifstream expected(capture + ".expected.json");
        const size_t skipped = nlohmann::json::parse(expected).at("skipped_lines").get<size_t>();
        const wlcctltest::ToolResult result = runTimeline({capture + ".jsonl"}, "");
        EXPECT_EQ(result.exitCode, 0);
        const std::string said = "wlcctl-timeline: " + capture + ".jsonl: skipped " +
                                 std::to_string(skipped) + (skipped == 1 ? " line" : " lines") +
                                 " not understood\n";
        if (skipped == 0) {
            EXPECT_EQ(result.err.find(" skipped "), std::string::npos) << result.err;
        } else {
            EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
        }
    }
}

}  // namespace
