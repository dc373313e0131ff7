// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The HTML page: what it embeds must not end its script elements early,
// and it holds nothing that would fetch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_input.h"
#include "html_export.h"
#include "session_steps.h"

namespace {

size_t occurrences(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// What the marks of one request of the page data say, in order.
std::vector<std::string> markNames(const nlohmann::ordered_json &request) {
    std::vector<std::string> names;
    for (const auto &mark : request["marks"])
        names.push_back(mark["what"]);
    return names;
}

wlctimeline::Capture session(const std::string &name) {
    wlctimeline::Capture capture;
    capture.name = name;
    capture.steps = wlctimelinetest::steps({"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34",
                                            "3 read txdone 31", "4 read rxdone 31", "5 read rxlen 340a",
                                            "6 read rxdata 2301a1ae"});
    return capture;
}

TEST(HtmlExport, CaptureNamesCannotBreakOutOfTheScripts) {
    const std::string page = wlctimeline::htmlPage({session("</script><script>alert(1)</script>&<b>")});
    // The error recorder, the data and the drawing script: three elements.
    EXPECT_EQ(occurrences(page, "</script>"), 3u);
    EXPECT_EQ(occurrences(page, "<b>"), 0u);
    EXPECT_NE(page.find("\\u003c/script\\u003e\\u003cscript\\u003ealert(1)"), std::string::npos);
    EXPECT_NE(page.find("<title>wlcctl-timeline: &lt;/script&gt;&lt;script&gt;alert(1)"), std::string::npos);
}

TEST(HtmlExport, PageDataHoldsEachRequestWithItsWaits) {
    const nlohmann::ordered_json data = wlctimeline::htmlPageData({session("one"), session("two")});
    ASSERT_EQ(data["sessions"].size(), 2u);
    const nlohmann::ordered_json &request = data["sessions"][1]["requests"][0];
    EXPECT_EQ(request["title"], "bidi 0x03");
    EXPECT_EQ(request["result"], "ok");
    EXPECT_EQ(request["gapMs"], nullptr);
    EXPECT_EQ(request["waits"].size(), 2u);
    EXPECT_EQ(request["answerFrame"], "frame type 0x03 seq 1, 1 payload byte a1, CRC ae ok");
}

// Each request holds the marks and text lines from its start up to the
// next request's start; the last one everything from its start on. A
// poll's wake is marked when the poll ended, even where that is after
// steps that began later.
TEST(HtmlExport, MarksAndLinesGoToTheRequestTheyFallIn) {
    wlctimeline::Capture capture;
    capture.name = "two";
    capture.kind = wlctimeline::CaptureKind::StraceLog;
    capture.steps = wlctimelinetest::steps(
        {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34", "3 read txdone 30",
         "4-19 pollwoken txdone", "5 write authtype 31 EBUSY", "20 read txdone 31", "21 read rxdone 31",
         "22 read rxlen 340a", "23 read rxdata 2301a1ae", "30 read rxdata -", "31 write txdata 2302a1b2",
         "32 write txlen 34", "33 write ccreset 31", "40 open stream ENOENT"});
    const nlohmann::ordered_json data = wlctimeline::htmlPageData({capture});
    const nlohmann::ordered_json &requests = data["sessions"][0]["requests"];
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(markNames(requests[0]), (std::vector<std::string>{"wake txdone", "refused authtype EBUSY"}));
    EXPECT_EQ(markNames(requests[1]),
              (std::vector<std::string>{"reset requested", "open failed stream ENOENT"}));
    EXPECT_EQ(requests[0]["marks"][0]["atMs"], 19.0);
    ASSERT_FALSE(requests[1]["steps"].empty());
    EXPECT_NE(requests[1]["steps"][0].get<std::string>().find("rxdata"), std::string::npos);
    for (const auto &line : requests[0]["steps"]) {
        EXPECT_EQ(line.get<std::string>().find("ccreset"), std::string::npos) << line;
    }
}

TEST(HtmlExport, NothingInThePageFetches) {
    const std::string page = wlctimeline::htmlPage({session("s")});
    for (const char *construct : {"src=", "<link", "url(", "@import", "fetch(", "XMLHttpRequest"}) {
        EXPECT_EQ(page.find(construct), std::string::npos) << construct;
    }
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos);
}

// A mark belongs to the request in progress when its step is read, not to
// the one its time falls in: where time goes backwards, a step of request 2
// stamped in request 1's time is still request 2's.
TEST(HtmlExport, WhereTimeGoesBackwardsMarksGoToTheRequestInProgress) {
    wlctimeline::Capture capture;
    capture.name = "back";
    capture.kind = wlctimeline::CaptureKind::StraceLog;
    capture.steps = wlctimelinetest::steps(
        {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34", "3 read txdone 30",
         "4-19 pollwoken txdone", "20 read txdone 31", "21 read rxdone 31", "22 read rxlen 340a",
         "23 read rxdata 2301a1ae", "30 read rxdata -", "31 write txdata 2302a1b2", "32 write txlen 34",
         "8 write authtype 31 EBUSY", "33 write ccreset 31"});
    const nlohmann::ordered_json data = wlctimeline::htmlPageData({capture});
    const nlohmann::ordered_json &requests = data["sessions"][0]["requests"];
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(markNames(requests[0]), (std::vector<std::string>{"wake txdone"}));
    EXPECT_EQ(markNames(requests[1]),
              (std::vector<std::string>{"refused authtype EBUSY", "reset requested"}));
}

// Two sessions one after the other, the second one's clock starting again:
// each request has its own wake and nothing else, the last request of the
// first session as every other.
TEST(HtmlExport, TwoSessionsInOneCaptureKeepEachRequestsMarks) {
    std::vector<std::string> lines;
    for (int session = 0; session < 2; ++session) {
        for (int i = 0; i < 5; ++i) {
            const int at = 10 + 30 * i;  // the same times in both sessions
            for (const std::string step :
                 {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34", "3 read txdone 30",
                  "4-9 pollwoken txdone", "10 read txdone 31", "11 read rxdone 31", "12 read rxlen 340a",
                  "13 read rxdata 2301a1ae"}) {
                const size_t space = step.find(' ');
                const size_t dash = step.find('-');
                std::string time = std::to_string(at + std::stoi(step.substr(0, space)));
                if (dash < space) time += "-" + std::to_string(at + std::stoi(step.substr(dash + 1, space)));
                lines.push_back(time + step.substr(space));
            }
        }
    }
    wlctimeline::Capture capture;
    capture.name = "two";
    capture.kind = wlctimeline::CaptureKind::StraceLog;
    capture.steps = wlctimelinetest::steps(lines);
    const nlohmann::ordered_json data = wlctimeline::htmlPageData({capture});
    const nlohmann::ordered_json &requests = data["sessions"][0]["requests"];
    ASSERT_EQ(requests.size(), 10u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i]["number"], i + 1);
        EXPECT_EQ(markNames(requests[i]), (std::vector<std::string>{"wake txdone"})) << "request " << i + 1;
        EXPECT_EQ(requests[i]["marks"][0]["atMs"], 9.0 + 30 * (i % 5)) << "request " << i + 1;
    }
}

}  // namespace

namespace {

// Two requests, the second one's readiness check 249 ms before its exchange
// (the pacing sleep), with a replay divergence in it.
wlctimeline::Capture pacedAndDiverged() {
    wlctimeline::Capture capture;
    capture.name = "paced";
    capture.kind = wlctimeline::CaptureKind::StraceLog;
    capture.steps = wlctimelinetest::steps(
        {"0 read rxdata -", "1 write txdata 2301a1ae", "2 write txlen 34", "3 read txdone 31",
         "4 read rxdone 31", "5 read rxlen 340a", "6 read rxdata 2301a1ae", "7 read wpc_ready 310a",
         "256 read rxdata 2301a1ae", "257 write stream 33", "258 write txdata 250201029c",
         "259 write txlen 35", "260 read txdone 30", "265.25 read txdone 31", "266 read rxdone 31",
         "267 read rxlen 350a", "268 read rxdata 250201029c"});
    wlctimeline::Access divergence;
    divergence.op = wlctimeline::Op::Divergence;
    divergence.tsNs = 258000000;
    divergence.text =
        "step 11 (capture line 30): expected write txdata 25020304f3, got write "
        "txdata 250201029c";
    capture.steps.insert(capture.steps.begin() + 10, divergence);
    return capture;
}

}  // namespace

// "at" is the readiness check, before the pacing sleep; "gap before" runs
// from the previous end to the exchange: at + pacing = previous end + gap.
// Waits carry the text view's own text, and a divergence marks its request.
TEST(HtmlExport, PacingAtAndGapAgreeAndDivergencesAreMarked) {
    const nlohmann::ordered_json data = wlctimeline::htmlPageData({pacedAndDiverged()});
    const nlohmann::ordered_json &requests = data["sessions"][0]["requests"];
    ASSERT_EQ(requests.size(), 2u);
    const nlohmann::ordered_json &first = requests[0];
    const nlohmann::ordered_json &paced = requests[1];
    EXPECT_EQ(first["pacingText"], "");
    EXPECT_EQ(first["gapText"], "first");
    EXPECT_EQ(first["afterDivergence"], false);
    EXPECT_DOUBLE_EQ(paced["startMs"].get<double>(), 7.0);
    EXPECT_DOUBLE_EQ(paced["pacingMs"].get<double>(), 249.0);
    EXPECT_EQ(paced["pacingText"], "249.0 ms");
    EXPECT_DOUBLE_EQ(paced["exchangeStartMs"].get<double>(), 256.0);
    EXPECT_DOUBLE_EQ(paced["startMs"].get<double>() + paced["pacingMs"].get<double>(),
                     first["endMs"].get<double>() + paced["gapMs"].get<double>());
    EXPECT_EQ(paced["gapText"], "250.0 ms");
    ASSERT_EQ(paced["waits"].size(), 2u);
    EXPECT_EQ(paced["waits"][0]["text"], "txdone 5.2 ms");
    EXPECT_EQ(paced["afterDivergence"], true);
    EXPECT_EQ(paced["divergence"],
              "step 11 (capture line 30): expected write txdata 25020304f3, "
              "got write txdata 250201029c");
    bool marked = false;
    for (const auto &mark : paced["marks"])
        marked |= mark["what"].get<std::string>().rfind("replay diverged", 0) == 0;
    EXPECT_TRUE(marked);
}
