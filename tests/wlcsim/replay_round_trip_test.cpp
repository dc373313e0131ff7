// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// A session captured against wlcsim (under strace, and as wlcsim's own
// trace) and played back with --replay: the library must see the same
// driver, and a changed request must be reported at its step.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "capture_log.h"
#include "support/sim_harness.h"

namespace {

const char *const kStraceCommand =
    "strace -f -tt -T -y -xx -s 65535 "
    "-e trace=openat,read,write,pread64,pwrite64,lseek,close,poll,ppoll";

// prop, bidi and auth requests, a timeout with its channel reset, an error
// frame from the pad and a refused txlen; every command's output and exit
// code in order. The faults are what the recorded driver did; in a replay
// they change nothing.
std::string session(const std::string &mount, const std::string &authMessage) {
    const std::string w = std::string(WLCCTL_BINARY) + " --dev-dir " + mount + "/wireless/device --psp-dir " +
                          mount + "/wireless --batt-dir " + mount + "/battery";
    const std::string ctl = mount + "/control/ctl";
    return w + " prop 5 0102; echo rc=$?; " + w + " bidi 6 aabb; echo rc=$?; " + w +
           " auth send --timeout 300 25 " + authMessage + "; echo rc=$?; echo 'fault rxdone_never' > " + ctl +
           "; " + w + " prop --timeout 200 7 01; echo rc=$?; echo clear > " + ctl +
           "; echo 'fault error_frame 4' > " + ctl + "; " + w + " prop 5 02; echo rc=$?; echo clear > " +
           ctl + "; echo 'fault refuse txlen EBUSY' > " + ctl + "; " + w +
           " prop 5 03; echo rc=$?; echo clear > " + ctl;
}

// Runs `script` with sh, optionally under `prefix`; stdout and stderr together.
std::string run(const std::string &prefix, const std::string &script) {
    std::string quoted = "'";
    for (char c : script)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE *p = popen((prefix + " sh -c " + quoted + " 2>&1").c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReplayRoundTrip : public ::testing::Test {
protected:
    // One recorded session for the whole suite, in both capture forms.
    static void SetUpTestSuite() {
        char dir[] = "/tmp/replay-round-trip-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        wlctest::SimHarness sim;
        ASSERT_TRUE(sim.start()) << sim.error();
        // LeakSanitizer cannot work under ptrace: the traced run of a
        // sanitizer build checks everything but leaks (the replayed run does).
        const char *asan = getenv("ASAN_OPTIONS");
        const std::string env = "env ASAN_OPTIONS='" +
                                std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                "detect_leaks=0' ";
        original_ = run(env + kStraceCommand + " -o " + straceLog(), session(sim.mountPoint(), "0a0b0c"));
        const std::string trace = slurp(sim.testbed().tracePath());
        std::ofstream(traceLog()) << trace;
    }
    static void TearDownTestSuite() {
        unlink(straceLog().c_str());
        unlink(traceLog().c_str());
        rmdir(dir_.c_str());
    }
    static std::string straceLog() { return dir_ + "/session.strace"; }
    static std::string traceLog() { return dir_ + "/session.jsonl"; }

    static std::string dir_;
    static std::string original_;
};

std::string ReplayRoundTrip::dir_;
std::string ReplayRoundTrip::original_;

TEST_F(ReplayRoundTrip, TheRecordedSessionRanAsPlanned) {
    // Each part of the session did what it is there for.
    EXPECT_NE(original_.find("0102\nrc=0\naabb\nrc=0\n0a0b0c\nrc=0\n"), std::string::npos) << original_;
    EXPECT_NE(original_.find("I/wlcproto: Run ccreset done\n"), std::string::npos) << original_;
    EXPECT_NE(original_.find("WLC_ERR_TIMEOUT (9)\nrc=9\n"), std::string::npos) << original_;
    EXPECT_NE(original_.find("E/wlcproto: Received error 04\nwlcctl: prop request failed: code 4\nrc=4\n"),
              std::string::npos)
        << original_;
    EXPECT_NE(original_.find("errno=16\nwlcctl: prop request failed: WLC_ERR_BUSY (12)\nrc=12\n"),
              std::string::npos)
        << original_;
}

TEST_F(ReplayRoundTrip, BothCaptureFormsReplayTheSameDriver) {
    for (const std::string &capture : {straceLog(), traceLog()}) {
        SCOPED_TRACE(capture);
        wlctest::SimHarness replay;
        ASSERT_TRUE(replay.start("", {"--replay", capture})) << replay.error();
        EXPECT_EQ(run("", session(replay.mountPoint(), "0a0b0c")), original_);
        nlohmann::json state = replay.state()["replay"];
        EXPECT_EQ(state["divergences"], 0) << state.dump();
        EXPECT_EQ(state["played"], state["steps"]) << state.dump();
        EXPECT_EQ(state["skipped_lines"], 0) << state.dump();
        EXPECT_TRUE(replay.traceEvents("divergence").empty());
        EXPECT_EQ(replay.stop(), 0);
        EXPECT_EQ(replay.simulatorLog().find("diverged"), std::string::npos) << replay.simulatorLog();
    }
}

// The text timeline of a trace, its times and lengths left out, and the
// pacing lines too: the timeline shows a pacing sleep only when it lasted
// 10 ms or more, which depends on how fast each run reached the request.
std::string timelineWithoutTimes(const std::string &trace) {
    static const std::regex times(" *-?[0-9]+(\\.[0-9]+)? ms");
    static const std::regex pacing("[^\n]* ms  pacing [^\n]*\n");
    const std::string timeline = run("", std::string(TIMELINE_BINARY) + " " + trace);
    return std::regex_replace(std::regex_replace(timeline, pacing, ""), times, " T ms");
}

// The replayed driver leaves in its own trace the events the recorded one
// left (the transmissions, the pad's answers, the channel reset and the
// flags it lowered), so the replay's timeline tells the recorded story:
// the request that timed out ends at its channel reset, not as unfinished
// when the next one begins.
TEST_F(ReplayRoundTrip, TheReplaysTraceDrawsTheRecordedTimeline) {
    const std::string recorded = timelineWithoutTimes(traceLog());
    ASSERT_NE(recorded.find("FAILED WLC_ERR_TIMEOUT (rxdone did not rise; channel reset)"), std::string::npos)
        << recorded;
    ASSERT_NE(recorded.find("FAILED pad error code 4"), std::string::npos) << recorded;
    ASSERT_NE(recorded.find("FAILED WLC_ERR_BUSY (txlen refused with EBUSY)"), std::string::npos) << recorded;
    for (const std::string &capture : {straceLog(), traceLog()}) {
        SCOPED_TRACE(capture);
        wlctest::SimHarness replay;
        ASSERT_TRUE(replay.start("", {"--replay", capture})) << replay.error();
        EXPECT_EQ(run("", session(replay.mountPoint(), "0a0b0c")), original_);
        EXPECT_EQ(replay.state()["replay"]["divergences"], 0);
        EXPECT_EQ(timelineWithoutTimes(replay.testbed().tracePath()), recorded);
        EXPECT_EQ(replay.stop(), 0);
    }
}

// The replay's step number and capture line of the authentication
// message's txdata write, found independently of the player.
std::pair<size_t, size_t> authWriteStep(const std::string &path) {
    capture::Capture c;
    std::string error;
    EXPECT_TRUE(capture::readCaptureFile(path, &c, &error)) << error;
    size_t step = 0;
    for (const capture::CaptureStep &s : c.steps) {
        if (s.kind == capture::StepKind::Close || s.kind == capture::StepKind::Seek) continue;
        ++step;
        if (s.kind == capture::StepKind::Write && s.role == "txdata" && s.bytes == "\x0a\x0b\x0c")
            return {step, s.line};
    }
    return {0, 0};
}

TEST_F(ReplayRoundTrip, AChangedPayloadIsReportedAtItsStep) {
    for (const std::string &capture : {straceLog(), traceLog()}) {
        SCOPED_TRACE(capture);
        const auto where = authWriteStep(capture);
        ASSERT_NE(where.first, 0u);
        wlctest::SimHarness replay;
        ASSERT_TRUE(replay.start("", {"--replay", capture})) << replay.error();
        const std::string output = run("", session(replay.mountPoint(), "0a0b0d"));
        // The first two requests still match; the rest of the session runs
        // to its end on the pad model.
        EXPECT_EQ(output.substr(0, 20), "0102\nrc=0\naabb\nrc=0\n");
        EXPECT_NE(output.find("WLC_ERR_BUSY (12)\nrc=12\n"), std::string::npos) << output;
        const std::string line = "replay diverged at step " + std::to_string(where.first) + " (" + capture +
                                 ":" + std::to_string(where.second) +
                                 "): expected write txdata 0a0b0c, got write txdata 0a0b0d";
        nlohmann::json state = replay.state()["replay"];
        EXPECT_EQ(state["divergences"], 1);
        EXPECT_EQ(state["first_divergence"], line);
        EXPECT_EQ(replay.traceEvents("divergence").size(), 1u);
        EXPECT_EQ(replay.stop(), 0);
        EXPECT_NE(replay.simulatorLog().find("wlcsim: " + line + "\n"), std::string::npos)
            << replay.simulatorLog();
    }
}

// The session is recorded with strace: without it the suite skips (77), or
// fails with WLC_REQUIRE_SIM=1, as it does without FUSE.
bool requireStraceOrSkip() {
    if (system("strace -V >/dev/null 2>&1") == 0) return true;
    const bool required = wlctest::simulatorTestsRequired();
    fprintf(stderr, "%s: strace is not installed (scripts/install-deps.sh installs it)\n",
            required ? "FAIL" : "SKIP");
    if (!required) exit(wlctest::kSkipExitCode);
    return false;
}

}  // namespace

int main(int argc, char **argv) { return wlctest::runSimulatorSuite(argc, argv, requireStraceOrSkip); }
