// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The timeline's exports of sessions recorded here and now: wlcctl against
// the driver simulator, captured by the simulator's trace and by strace at
// once. Both captures must tell the same requests, and both exports keep
// the Chrome trace rules, so that a change of either capture format that
// the timeline does not follow shows up here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture_input.h"
#include "chrome_export.h"
#include "chrome_trace_rules.h"
#include "html_export.h"
#include "session_requests.h"
#include "support/sim_harness.h"
#include "timeline_runner.h"

namespace {

std::vector<std::string> told(const wlctimeline::Capture &capture) {
    std::vector<std::string> requests;
    for (const wlctimeline::Request &request : wlctimeline::sessionRequests(capture)) {
        requests.push_back(wlctimeline::requestTitle(request) + ": " + wlctimeline::resultText(request));
    }
    return requests;
}

wlctimeline::Capture readText(const std::string &text, const std::string &name) {
    std::istringstream in(text);
    wlctimeline::Capture capture;
    std::string error;
    EXPECT_TRUE(wlctimeline::readCapture(in, name, &capture, &error)) << name << ": " << error;
    return capture;
}

TEST(TimelineOfARecordedSession, BothCapturesExportCleanlyAndAgree) {
    wlctest::SimHarness sim;
    ASSERT_TRUE(sim.start()) << sim.error();
    const std::string strace = wlctimelinetest::findProgram("strace");
    const bool haveStrace = !strace.empty();

    char dir[] = "/tmp/wlc-timeline-session-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/strace.log";
    std::string straceText;
    // Each wlcctl run under the capture command; the logs are appended in order.
    auto wlcctl = [&](const std::vector<std::string> &args) {
        std::vector<std::string> argv = {"-qq"};
        argv.insert(argv.end(), args.begin(), args.end());
        wlcctltest::RunOptions options;
        if (haveStrace) {
            options.program = strace;
            options.hostProgram = true;
            std::vector<std::string> traced = {
                "-f",    "-tt", "-T",
                "-y",    "-xx", "-s",
                "65535", "-e",  "trace=openat,read,write,pread64,pwrite64,lseek,close,poll,ppoll",
                "-o",    log};
            // In a cross build strace starts the emulator, which makes the
            // same calls on the target binary's behalf.
            for (const std::string &word : wlcctltest::targetEmulator())
                traced.push_back(word);
            traced.push_back(wlcctltest::wlcctlPath());
            argv.insert(argv.begin(), traced.begin(), traced.end());
        }
        wlcctltest::runTool(argv, 60000, options);
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        straceText += text.str();
    };
    wlcctl({"prop", "5", "0102"});
    wlcctl({"bidi", "3", "a1b2"});
    wlcctl({"auth", "send", "25", "0102"});
    ASSERT_TRUE(sim.command("fault rxdone_never"));
    wlcctl({"prop", "3", "01", "--timeout", "100"});
    ASSERT_TRUE(sim.command("clear"));
    ASSERT_TRUE(sim.command("fault refuse txlen EBUSY"));
    wlcctl({"prop", "3", "01"});
    unlink(log.c_str());
    rmdir(dir);

    std::string traceText;
    for (const wlcsim::TraceEvent &event : sim.trace())
        traceText += event.json + "\n";
    std::vector<wlctimeline::Capture> captures = {readText(traceText, "wlcsim trace")};
    if (haveStrace) captures.push_back(readText(straceText, "strace log"));

    const std::vector<std::string> expected = {
        "prop 0x05: ok", "bidi 0x03: ok", "auth: ok",
        "prop 0x03: WLC_ERR_TIMEOUT (rxdone did not rise; channel reset)",
        "prop 0x03: WLC_ERR_BUSY (txlen refused with EBUSY)"};
    for (const wlctimeline::Capture &capture : captures) {
        SCOPED_TRACE(capture.name);
        EXPECT_EQ(told(capture), expected);
        EXPECT_EQ(wlctimelinetest::chromeTraceProblems(
                      nlohmann::json::parse(wlctimeline::chromeTraceJson({capture}))),
                  std::vector<std::string>{});
        EXPECT_EQ(wlctimeline::htmlPageData({capture})["sessions"][0]["requests"].size(), expected.size());
    }
    if (!haveStrace) GTEST_SKIP() << "strace is not installed: only the simulator's trace was checked";
}

}  // namespace
