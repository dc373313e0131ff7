// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The Chrome trace export of a recorded simulator session (prop, bidi,
// auth, a timeout with its channel reset, a refused txlen, an error frame)
// keeps the format's rules and shows what happened on the right tracks.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "capture_input.h"
#include "chrome_export.h"
#include "chrome_trace_rules.h"
#include "session_steps.h"

namespace {

using Json = nlohmann::ordered_json;

// The same session (prop, bidi, auth, a timeout, a refused txlen, an error
// frame) recorded by the simulator's trace and by strace at once.
wlctimeline::Capture recorded(const std::string &file) {
    const std::string path = std::string(WLC_TIMELINE_CAPTURES) + "/" + file;
    std::ifstream in(path);
    wlctimeline::Capture capture;
    std::string error;
    EXPECT_TRUE(wlctimeline::readCapture(in, file, &capture, &error)) << path << ": " << error;
    return capture;
}

wlctimeline::Capture recordedSession() { return recorded("session.wlcsim.jsonl"); }
wlctimeline::Capture recordedStrace() { return recorded("session.strace.log"); }

// Track names by tid, and the events of each track.
struct Tracks {
    std::map<long long, std::string> names;
    std::map<std::string, std::vector<Json>> events;
};

Tracks tracksOf(const Json &trace) {
    Tracks tracks;
    for (const Json &event : trace["traceEvents"]) {
        if (event["ph"] == "M" && event["name"] == "thread_name") {
            tracks.names[event["tid"].get<long long>()] = event["args"]["name"].get<std::string>();
        }
    }
    for (const Json &event : trace["traceEvents"]) {
        if (event["ph"] != "M") tracks.events[tracks.names[event["tid"].get<long long>()]].push_back(event);
    }
    return tracks;
}

std::vector<std::string> names(const std::vector<Json> &events, const std::string &ph) {
    std::vector<std::string> out;
    for (const Json &event : events) {
        if (event["ph"] == ph) out.push_back(event["name"].get<std::string>());
    }
    return out;
}

long count(const std::vector<Json> &events, const std::string &ph, const std::string &name) {
    const std::vector<std::string> all = names(events, ph);
    return std::count(all.begin(), all.end(), name);
}

TEST(ChromeExport, RecordedSessionsKeepTheRules) {
    const Json trace = wlctimeline::chromeTrace({recordedSession(), recordedStrace()});
    EXPECT_EQ(wlctimelinetest::chromeTraceProblems(nlohmann::json::parse(trace.dump())),
              std::vector<std::string>{});
}

// strace sees the library's side only: its polls, and no driver track.
TEST(ChromeExport, StraceSessionShowsPollsAndTheirOutcome) {
    const Tracks tracks = tracksOf(wlctimeline::chromeTrace({recordedStrace()}));
    EXPECT_EQ(tracks.events.count("driver (simulator)"), 0u);
    EXPECT_EQ(names(tracks.events.at("requests"), "X"),
              (std::vector<std::string>{"prop 0x05", "bidi 0x03", "auth", "prop 0x03 FAILED",
                                        "prop 0x03 FAILED", "prop 0x03 FAILED"}));
    EXPECT_EQ(count(tracks.events.at("rxdone"), "i", "poll timed out"), 1);
    EXPECT_EQ(count(tracks.events.at("rxdone"), "i", "wake"), 4);
    EXPECT_EQ(count(tracks.events.at("txdone"), "i", "wake"), 5);
    EXPECT_EQ(names(tracks.events.at("ccreset"), "i"), std::vector<std::string>{"channel reset"});
}

TEST(ChromeExport, RecordedSessionHasRequestsWaitsGapsAndMarks) {
    const Tracks tracks = tracksOf(wlctimeline::chromeTrace({recordedSession()}));
    EXPECT_EQ(names(tracks.events.at("requests"), "X"),
              (std::vector<std::string>{"prop 0x05", "bidi 0x03", "auth", "prop 0x03 FAILED",
                                        "prop 0x03 FAILED", "prop 0x03 FAILED"}));
    EXPECT_EQ(names(tracks.events.at("pacing gaps"), "X").size(), 5u);
    // One wait per flag for each request that got that far (the refused
    // txlen had none), each woken once when its flag rose; the timed-out
    // rxdone wait was not woken.
    EXPECT_EQ(count(tracks.events.at("txdone"), "X", "txdone wait"), 5);
    EXPECT_EQ(count(tracks.events.at("txdone"), "i", "wake"), 5);
    EXPECT_EQ(count(tracks.events.at("rxdone"), "X", "rxdone wait"), 5);
    EXPECT_EQ(count(tracks.events.at("rxdone"), "i", "wake"), 4);
    EXPECT_EQ(names(tracks.events.at("txlen"), "i"), std::vector<std::string>{"write refused: EBUSY"});
    EXPECT_EQ(names(tracks.events.at("ccreset"), "i"), std::vector<std::string>{"channel reset"});
    const std::vector<std::string> driver = names(tracks.events.at("driver (simulator)"), "i");
    EXPECT_EQ(std::count(driver.begin(), driver.end(), "channel reset"), 1);
    for (const char *attr : {"wpc_ready", "rxdata", "stream", "authtype", "txdata", "rxlen"}) {
        EXPECT_TRUE(tracks.events.count(attr)) << attr;
    }
}

TEST(ChromeExport, RequestArgumentsCarryTheSummaryAndFrames) {
    const Tracks tracks = tracksOf(wlctimeline::chromeTrace({recordedSession()}));
    const Json &errorFrame = tracks.events.at("requests").back();
    EXPECT_EQ(errorFrame["args"]["result"], "pad error code 7");
    EXPECT_EQ(errorFrame["args"]["answer_frame"], "error frame seq 1, pad code 7, CRC 8d ok");
    EXPECT_EQ(errorFrame["args"]["sent_frame"], "frame type 0x03 seq 1, 1 payload byte 01, CRC c7 ok");
}

// Steps of two threads may overlap on one attribute; the export still nests.
TEST(ChromeExport, OverlappingStepsAreCutToNest) {
    wlctimeline::Capture capture;
    capture.kind = wlctimeline::CaptureKind::StraceLog;
    capture.name = "two threads";
    capture.steps = wlctimelinetest::steps({"0-10 read alignment 4f4b0a", "5-15 read alignment 4f4b0a"});
    const Json trace = wlctimeline::chromeTrace({capture});
    EXPECT_EQ(wlctimelinetest::chromeTraceProblems(nlohmann::json::parse(trace.dump())),
              std::vector<std::string>{});
}

}  // namespace
