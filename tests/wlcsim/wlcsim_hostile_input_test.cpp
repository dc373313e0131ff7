// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// What outside input and an unlucky machine do to the simulator. Text that
// is not UTF-8 (control commands, attribute contents, file names, captures)
// reaches its JSON state and trace with each invalid byte replaced by
// U+FFFD, and the attributes keep the bytes as given; a replay larger than
// the memory ends with one line and exit 70; a trace on a full file system
// is cut back to whole lines and the state says so.
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/address_space_limit.h"
#include "support/sim_test_util.h"

namespace wlctest {
namespace {

// U+FFFD in UTF-8: what each invalid byte becomes in JSON text.
const std::string kReplaced = "\xEF\xBF\xBD";

TEST(WlcsimInvalidUtf8, ControlCommandsShowReplacedInStateAndTrace) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("at 100s set alignment \xff\xfe"));
    ASSERT_TRUE(sim.command("set serial_number ab\xff"));
    EXPECT_FALSE(sim.command("\xc3(")) << "an unknown command is refused";

    const nlohmann::json state = sim.state();
    ASSERT_EQ(state["timed"].size(), 1u) << state.dump();
    EXPECT_EQ(state["timed"][0]["cmd"], "set alignment " + kReplaced + kReplaced);
    EXPECT_EQ(sim.read("serial_number"), "ab\xff\n") << "the attribute keeps its bytes";

    const std::vector<wlcsim::TraceEvent> control = sim.traceEvents("control");
    ASSERT_EQ(control.size(), 3u);
    EXPECT_EQ(control[0].cmd, "at 100s set alignment " + kReplaced + kReplaced);
    EXPECT_EQ(control[2].error, "unknown command '" + kReplaced + "('");
    EXPECT_TRUE(sim.running());
    EXPECT_EQ(sim.stop(), 0) << sim.simulatorLog();
}

// A replay whose file name is not UTF-8, of a capture with such bytes in a
// line, and a write that diverges from it: the state names the file and the
// divergence with the bytes replaced.
TEST(WlcsimInvalidUtf8, ReplayFileNameAndCaptureShowReplacedInState) {
    char pattern[] = "/tmp/wlcsim-utf8-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string capture = dir + "/capture-\xff\xfe.log";
    const std::string dev = "/sys/class/power_supply/wireless/device/";
    std::ofstream(capture) << "10 10:00:00.000000 openat(AT_FDCWD, \"" + dev + "txlen\", O_WRONLY) = 3<" +
                                  dev +
                                  "txlen>\n"
                                  "10 10:00:00.001000 write(3<" +
                                  dev +
                                  "txlen>, \"5\", 1) = 1\n"
                                  "10 10:00:00.002000 \xff\xfe not a call\n";

    SimHarness sim;
    START_SIM(sim, "", {"--replay", capture});
    writeOnce(sim.path("txlen"), "\xff");  // the capture wrote "5"
    const nlohmann::json replay = sim.state()["replay"];
    const std::string shownName = dir + "/capture-" + kReplaced + kReplaced + ".log";
    EXPECT_EQ(replay["file"], shownName);
    EXPECT_EQ(replay["skipped_lines"], 1);
    EXPECT_EQ(replay["divergences"], 1);
    EXPECT_EQ(replay["first_divergence"].get<std::string>().rfind(
                  "replay diverged at step 2 (" + shownName + ":2): ", 0),
              0u)
        << replay["first_divergence"];
    EXPECT_TRUE(sim.running());
    EXPECT_EQ(sim.stop(), 0) << sim.simulatorLog();
    unlink(capture.c_str());
    rmdir(dir.c_str());
}

// A replay capture whose times are no time: the lines are skipped and
// counted, like any line not understood.
TEST(WlcsimReplayNumbers, TimesThatAreNoTimeAreSkippedLines) {
    char pattern[] = "/tmp/wlcsim-times-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string capture = dir + "/trace.jsonl";
    const std::string event = R"(,"ev":"write","attr":"txlen","fh":1,"hex":"35","result":1})";
    std::ofstream(capture) << "{\"ts_ns\":1e300" << event << "\n"
                           << "{\"ts_ns\":18446744073709551615" << event << "\n"
                           << "{\"ts_ns\":1000" << event << "\n";
    SimHarness sim;
    START_SIM(sim, "", {"--replay", capture});
    const nlohmann::json replay = sim.state()["replay"];
    EXPECT_EQ(replay["skipped_lines"], 2);
    EXPECT_EQ(replay["steps"], 1);
    EXPECT_EQ(sim.stop(), 0) << sim.simulatorLog();
    unlink(capture.c_str());
    rmdir(dir.c_str());
}

// Runs wlcsim with @p args to its end; its exit code and everything it
// wrote (stdout and stderr).
std::pair<int, std::string> runToEnd(const std::vector<std::string> &args) {
    std::string command;
    for (const std::string &arg : args)
        command += " '" + arg + "'";
    FILE *pipe = popen(("exec sh" + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A scenario file with bytes that are not UTF-8 is not JSON: refused with
// its position, exit 65, nothing mounted.
TEST(WlcsimInvalidUtf8, AScenarioFileIsRefusedWithItsPosition) {
    char pattern[] = "/tmp/wlcsim-scenario-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string scenario = dir + "/scenario.json";
    std::ofstream(scenario) << "{\"attributes\":{\"serial_number\":\"ab\xff\"}}";
    const auto [code, output] =
        runToEnd({"-c", "exec \"$0\" \"$@\"", WLCSIM_BINARY, dir, "--scenario", scenario});
    EXPECT_EQ(code, 65);
    EXPECT_EQ(output.rfind("wlcsim: " + scenario + ":1:35: not valid JSON: ", 0), 0u) << output;
    unlink(scenario.c_str());
    rmdir(dir.c_str());
}

TEST(WlcsimOutOfMemory, AReplayTooLargeEndsWithOneLineAndExit70) {
    if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "RLIMIT_AS cannot work under AddressSanitizer";
    char pattern[] = "/tmp/wlcsim-oom-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const auto [code, output] =
        runToEnd(underAddressSpaceLimit(WLCSIM_BINARY, {pattern, "--replay", "/dev/zero"}));
    EXPECT_EQ(code, 70);
    EXPECT_EQ(output, "wlcsim: /dev/zero: input too large for the memory available (address-space limit " +
                          std::to_string(kLimitMiB) + " MiB)\n");
    rmdir(pattern);
}

// A trace file on a file system that fills up: the first failed write is
// reported once, in the log and in control/state; the trace keeps only
// whole lines, and the simulator serves on.
class WlcsimFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wlcsim-full-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=8k") != 0) {
            const std::string why = strerror(errno);
            rmdir(dir_.c_str());
            dir_.clear();
            GTEST_SKIP() << "cannot mount a small tmpfs (" << why << "): needs root";
        }
    }
    void TearDown() override {
        if (dir_.empty()) return;
        umount2(dir_.c_str(), MNT_DETACH);
        rmdir(dir_.c_str());
    }
    std::string dir_;
};

TEST_F(WlcsimFullDisk, TraceWriteErrorsAreReportedOnceAndTheTraceStaysWholeLines) {
    const std::string trace = dir_ + "/trace.jsonl";
    SimHarness sim;
    START_SIM(sim, "", {"--trace", trace});
    const std::string value(300, 'a');
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(sim.command("set serial_number " + value));
    EXPECT_EQ(sim.read("serial_number"), value + "\n") << "the simulator serves on";

    const nlohmann::json state = sim.state();
    ASSERT_TRUE(state.contains("trace")) << state.dump();
    EXPECT_GT(state["trace"]["errors"].get<int>(), 1);
    EXPECT_EQ(state["trace"]["first"], "No space left on device");

    std::ifstream in(trace, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.back(), '\n') << "the last line is whole";
    std::istringstream lines(content);
    int events = 0;
    for (std::string line; std::getline(lines, line); ++events) {
        EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
    }
    EXPECT_LT(events, 60);

    EXPECT_EQ(sim.stop(), 0);
    const std::string log = sim.simulatorLog();
    const std::string message =
        "wlcsim: trace: No space left on device; the trace ends here (later "
        "events are counted in control/state, not written)\n";
    EXPECT_NE(log.find(message), std::string::npos) << log;
    EXPECT_EQ(log.find(message), log.rfind(message)) << "reported once";
}

}  // namespace
}  // namespace wlctest
