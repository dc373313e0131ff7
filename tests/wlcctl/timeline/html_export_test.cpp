// The HTML page: what it embeds must not end its script elements early,
// and it holds nothing that would fetch.

#include <gtest/gtest.h>

#include <string>

#include "capture_input.h"
#include "html_export.h"
#include "session_steps.h"

namespace {

// Checks the exported page as text and its data as JSON, using one small recorded exchange whose
// name each test chooses. The name is the input that matters for escaping, since it appears both
// in the title and in the script data; the steps stay the same, so the expected request fields can
// be written out in full.
size_t occurrences(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

wlctimeline::Capture session(const std::string &name) {
    wlctimeline::Capture capture;
    capture.name = name;
    // One complete request and its answer. The length steps hold text in hex: 34 is "4", the
    // number of bytes in 2301a1ae.
    capture.steps = wlctimelinetest::steps({"0 read rxdata -", "1 write txdata 2301a1ae",
                                            "2 write txlen 34", "3 read txdone 31",
                                            "4 read rxdone 31", "5 read rxlen 340a",
                                            "6 read rxdata 2301a1ae"});
    return capture;
}

TEST(HtmlExport, CaptureNamesCannotBreakOutOfTheScripts) {
    const std::string page = wlctimeline::htmlPage({session("</script><script>alert(1)</script>&<b>")});
    // The error recorder, the data and the drawing script: three elements.
    EXPECT_EQ(occurrences(page, "</script>"), 3u);
    // A raw <b> would mean the name had reached the page as markup somewhere.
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
    // Null although another session comes before: the gap does not reach across sessions.
    EXPECT_EQ(request["gapMs"], nullptr);
    EXPECT_EQ(request["waits"].size(), 2u);
    EXPECT_EQ(request["answerFrame"], "frame type 0x03 seq 1, 1 payload byte a1, CRC ae ok");
}

TEST(HtmlExport, NothingInThePageFetches) {
    const std::string page = wlctimeline::htmlPage({session("s")});
    // The whole page is searched, so the session name must not contain one of these strings
    // itself.
    for (const char *construct : {"src=", "<link", "url(", "@import", "fetch(", "XMLHttpRequest"}) {
        EXPECT_EQ(page.find(construct), std::string::npos) << construct;
    }
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos);
}

}  // namespace
