// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcctl-timeline's command line: what it refuses, with which message and
// exit code, and that it reads what it is given.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

// A capture whose time goes backwards makes the same page from a file as
// from stdin, and says so once.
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

// A wlcsim trace of @p sessions sessions of @p requests requests each, one
// after the other, each session's clock starting again at 1 s: every
// request a bidirectional one with one wake in its txdone wait.
std::string concatenatedSessions(int sessions, int requests) {
    std::string text;
    auto event = [&text](long long ms, const std::string &rest) {
        text += "{\"ts_ns\":" + std::to_string(ms * 1000000) + "," + rest + "}\n";
    };
    for (int session = 0; session < sessions; ++session) {
        for (int i = 0; i < requests; ++i) {
            const long long at = 1000 + 300LL * i;
            event(at, R"("ev":"read","attr":"rxdata","offset":0,"hex":"","data":"")");
            event(at + 1, R"("ev":"write","attr":"txdata","offset":0,"hex":"2301a1ae","result":4)");
            event(at + 2, R"("ev":"write","attr":"txlen","offset":0,"hex":"34","data":"4","result":1)");
            event(at + 3, R"("ev":"read","attr":"txdone","offset":0,"hex":"30","data":"0")");
            event(at + 5, R"("ev":"wake","attr":"txdone")");
            event(at + 6, R"("ev":"read","attr":"txdone","offset":0,"hex":"31","data":"1")");
            event(at + 7, R"("ev":"read","attr":"rxdone","offset":0,"hex":"31","data":"1")");
            event(at + 8, R"("ev":"read","attr":"rxlen","offset":0,"hex":"340a","data":"4\n")");
            event(at + 9, R"("ev":"read","attr":"rxdata","offset":0,"hex":"2301a1ae")");
        }
    }
    return text;
}

// The page's data: the sessions.
nlohmann::json pageData(const std::string &page) {
    const std::string open = "<script type=\"application/json\" id=\"session-data\">";
    const size_t from = page.find(open);
    const size_t to = page.find("</script>", from);
    if (from == std::string::npos || to == std::string::npos) return nullptr;
    return nlohmann::json::parse(page.substr(from + open.size(), to - from - open.size()), nullptr, false);
}

// Many sessions in one capture (time jumps back at each): each request keeps
// its own one wake, and the page grows with the capture, not with its
// square.
TEST(TimelineCli, APageOfSessionsOneAfterTheOtherHasEachMarkOnce) {
    const std::string capture = concatenatedSessions(40, 20);
    const wlcctltest::ToolResult result = runTimeline({"--html"}, capture);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err,
              "wlcctl-timeline: stdin: time went backwards at 39 steps; times count from the first step\n");
    const nlohmann::json data = pageData(result.out);
    ASSERT_TRUE(data.is_object());
    const nlohmann::json &requests = data["sessions"][0]["requests"];
    ASSERT_EQ(requests.size(), 800u);
    for (size_t i = 0; i < requests.size(); ++i) {
        ASSERT_EQ(requests[i]["marks"].size(), 1u) << "request " << i + 1;
        EXPECT_EQ(requests[i]["marks"][0]["what"], "wake txdone") << "request " << i + 1;
    }
    // Each request's entry is about as large as its part of the capture
    // (where marks were shared out by time, it held every session's).
    const std::string empty = runTimeline({"--html"}, concatenatedSessions(1, 1)).out;
    EXPECT_LT(result.out.size() - empty.size(), 3 * capture.size());
}

// A page is made from one reading of its input: a named pipe or a shell's
// <(...) is read once, as a file is, whatever the times in it.
TEST(TimelineCli, APageIsMadeFromPipesAndFifosReadOnce) {
    if (!wlcctltest::targetEmulator().empty()) GTEST_SKIP() << "the shell would run the emulator";
    char dir[] = "/tmp/timeline-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/two.jsonl";
    const std::string fifo = std::string(dir) + "/fifo";
    std::ofstream(file) << concatenatedSessions(2, 3);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const wlcctltest::ToolResult fromFile = runTimeline({"--html", file});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    wlcctltest::RunOptions options;
    options.program = "/bin/sh";
    options.hostProgram = true;
    struct Way {
        const char *name;
        std::string script;
    };
    const Way ways[] = {
        // A named pipe with one writer, which is gone once it wrote.
        {"fifo", "cat \"$1\" >\"$2\" & exec \"$3\" --html \"$2\""},
        // A pipe named by /dev/fd, as <(...) gives it.
        {"pipe", "cat \"$1\" | \"$3\" --html /dev/fd/0"},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const wlcctltest::ToolResult result =
            wlcctltest::runTool({"-c", way.script, "sh", file, fifo, WLCCTL_TIMELINE_BINARY}, 20000, options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const nlohmann::json data = pageData(result.out);
        ASSERT_TRUE(data.is_object());
        EXPECT_EQ(data["sessions"][0]["requests"].size(), 6u);
        EXPECT_EQ(data["sessions"][0]["requests"], pageData(fromFile.out)["sessions"][0]["requests"]);
    }
    unlink(fifo.c_str());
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

// A trace whose first line was cut off at its start is a trace, its driver
// events drawn: the first line that a reader understands tells the format.
TEST(TimelineCli, ATraceWhoseFirstLineWasCutOffIsATrace) {
    const std::string capture = std::string(WLC_SHARED_CAPTURES) + "/first_line_cut.jsonl";
    const wlcctltest::ToolResult result = runTimeline({capture}, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "wlcctl-timeline: " + capture + ": skipped 1 line not understood\n");
    EXPECT_NE(result.out.find("  txlen         write \"5\"\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  driver        channel reset\n"), std::string::npos) << result.out;
}

// The timeline skips and counts the same lines of every shared fixture
// capture as the capture library and the Python and Rust readers do (their
// expected files give the count), and reads each as a trace: a first line
// with a byte-order mark, or cut off at its start, included; in none of them
// does time go backwards.
TEST(TimelineCli, SkipsTheLinesTheSharedFixturesNameAndNoOthers) {
    size_t captures = 0;
    for (const auto &entry : std::filesystem::directory_iterator(WLC_SHARED_CAPTURES)) {
        if (entry.path().extension() != ".jsonl") continue;
        ++captures;
        const std::string capture = (entry.path().parent_path() / entry.path().stem()).string();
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
        // The recorded ones are as wlcsim writes a trace, and the written
        // ones keep time in order: none has time going backwards.
        EXPECT_EQ(result.err.find("time went backwards"), std::string::npos) << result.err;
    }
    EXPECT_GT(captures, 0u) << "no fixture captures in " << WLC_SHARED_CAPTURES;
}

}  // namespace
