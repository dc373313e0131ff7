// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcctl conformance without the simulator: the text forms of the
// attributes and of an answer, judged as the library reads them; a machine
// without a driver; a driver whose attribute blocks; bad command lines.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conformance/attribute_table.h"
#include "conformance/checks.h"
#include "conformance/report_text.h"
#include "conformance/text_formats.h"
#include "conformance/transfer.h"
#include "conformance/writers.h"
#ifdef WLC_TEST_HAVE_EXPAT
#include "junit_reader.h"
#endif
#include "ktap_reader.h"
#include "proc_scan.h"
#include "tool_runner.h"
#include "wlcproto.h"

namespace {

using wlcctl::conformance::answerProblems;
using wlcctl::conformance::checkTextFormat;
using wlcctl::conformance::FormatFinding;
using wlcctltest::readKtap;
using wlcctltest::runTool;
using wlcctltest::ToolResult;

// kOk wants both lists of a finding empty. kWarning wants a warning and no failure, and kFailure
// wants a failure and no warning, so a text that produced both kinds would break either
// expectation.
enum class Verdict { kOk, kWarning, kFailure };

// One attribute text and how the conformance check should judge it. The message is matched as a
// substring, so a row can quote just the part that matters; the empty message of an ok row is
// found at position 0 of any text.
struct FormatCase {
    const char *attribute;
    const char *text;
    Verdict verdict;
    const char *message;  // in the failure or warning; "" for ok
};

// Several rows sit right at a limit. The serial "0123456789abcdef012" has 19 characters, so its
// line end is the 20th and falls outside the 19 that are read. In the long features line the 16
// digits, the colon and "12" make up 19, so the value 1234 is cut to 12. An alignment of 300 comes
// out as 44, which is 300 - 256. Keep the character counts when editing such rows.
const FormatCase kFormatCases[] = {
    {"rxlen", "19\n", Verdict::kOk, ""},
    {"rxlen", "", Verdict::kOk, ""},
    {"rxlen", "1a\n", Verdict::kFailure, "hex, not decimal; the library reads rxlen in decimal and takes 1"},
    {"serial_number", "12345678\n", Verdict::kOk, ""},
    {"serial_number", "(null)\n", Verdict::kOk, ""},
    {"serial_number", "1a2b3c4d", Verdict::kFailure,
     "serial_number reads \"1a2b3c4d\" with no line end; the library drops its last character"},
    {"serial_number", "0123456789abcdef012\n", Verdict::kFailure,
     "its line end is not among the 19 the library reads"},
    {"serial_number", "serial\n", Verdict::kFailure, "not hex"},
    {"serial_number", "", Verdict::kFailure, "\"Serial is invalid\""},
    {"ptmc_id", "1234\n", Verdict::kOk, ""},
    {"ptmc_id", "(null)\n", Verdict::kWarning, "the library reports code 0"},
    {"ptmc_id", "1234", Verdict::kFailure, "with no line end"},
    {"alignment", "OK\n", Verdict::kOk, ""},
    {"alignment", "M2C\n", Verdict::kOk, ""},
    {"alignment", "...\n", Verdict::kOk, ""},
    {"alignment", "(12,-5)\n", Verdict::kOk, ""},
    {"alignment", "75\n", Verdict::kOk, ""},
    {"alignment", "-1\n", Verdict::kOk, ""},
    {"alignment", "300\n", Verdict::kWarning, "reports 44"},
    {"alignment", "(12;5)\n", Verdict::kFailure, "\"X-Y Alignment invalid\""},
    {"alignment", "aligned\n", Verdict::kFailure, "returns WLC_ERR_INVALID"},
    {"maxpower", "15\n", Verdict::kOk, ""},
    {"negopower", "-20\n", Verdict::kOk, ""},
    {"maxpower", "15W\n", Verdict::kWarning, "the library reads 15 and ignores \"W\""},
    {"qispec", "0x0d\n", Verdict::kFailure, "hex, not decimal; the library reads 0"},
    {"compatibility", "abc\n", Verdict::kFailure, "returns WLC_ERR_INVALID"},
    {"txlimitreason", "", Verdict::kFailure, "WLC_ERR_NOT_SUPPORTED"},
    {"fan_level", "", Verdict::kFailure, "\"Error reading fan level\""},
    {"fan_level", "3\n", Verdict::kOk, ""},
    {"maxpower", "123456789012345678901\n", Verdict::kWarning, "only the first 19"},
    {"features", "10:1\n20:0\n", Verdict::kOk, ""},
    {"features", "", Verdict::kOk, ""},
    {"features", "10=1\n", Verdict::kFailure, "is not ID:VALUE in hex; the library skips it"},
    {"features", "0123456789abcdef:1234\n", Verdict::kWarning, "takes the value of \"0123456789abcdef:12\""},
    {"wpc_ready", "1\n", Verdict::kOk, ""},
    {"wpc_ready", "N\n", Verdict::kOk, ""},
    {"wpc_ready", "ready\n", Verdict::kFailure, "\"WPC not ready\""},
    {"wpc_ready", "", Verdict::kFailure, "counts that as not ready"},
    {"authstart", "0\n", Verdict::kOk, ""},
    {"authstart", "B\n", Verdict::kOk, ""},
    {"authstart", "started\n", Verdict::kFailure, "setAuthStart fails with WLC_ERR_IO"},
    {"authstart", "", Verdict::kWarning, "after a start the library needs"},
};

// Looks for the text as part of a line, so callers may leave out the variable parts such as
// elapsed times. An empty list gives false.
bool contains(const std::vector<std::string> &lines, const std::string &text) {
    for (const std::string &line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Joins the lines for failure messages and for substring searches. An empty list gives an empty
// string, in which no non-empty message can be found.
std::string all(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

TEST(ConformanceTextFormats, EachAttributeIsJudgedAsTheLibraryReadsIt) {
    // The trace names attribute and text, because the EXPECT lines below are shared by the whole
    // table and their line numbers do not tell which row failed.
    for (const FormatCase &c : kFormatCases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.text);
        const FormatFinding finding = checkTextFormat(c.attribute, c.text);
        // Both lists are checked for each row. A text that should fail but merely warns therefore
        // breaks two expectations, and the lists are printed to show what was said instead.
        EXPECT_EQ(finding.failures.empty(), c.verdict != Verdict::kFailure) << all(finding.failures);
        EXPECT_EQ(finding.warnings.empty(), c.verdict != Verdict::kWarning) << all(finding.warnings);
        // An ok row also takes the warnings here. They should be empty, and its empty message
        // matches the resulting empty string.
        const std::string said = all(c.verdict == Verdict::kFailure ? finding.failures : finding.warnings);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

// The frame 0x25 0x02 0x01 0x02 0x9c: type 5, sequence 1, payload 01 02.
const std::string kFrame("\x25\x02\x01\x02\x9c", 5);

// The two attribute contents that make up an answer, and a part of the one problem expected from
// them. rxdata is a std::string because a frame is binary and may hold a zero byte.
struct AnswerCase {
    const char *rxlen;
    std::string rxdata;
    const char *problem;  // "" when the library accepts the answer
};

TEST(ConformanceAnswer, TheAnswerIsReadAsTheLibraryReadsIt) {
    // The rows vary one thing at a time around kFrame, which is 5 bytes: two of header, two of
    // payload, one of CRC. With rxlen 4 there is room for 4 - 3 = 1 payload byte while the header
    // announces 2, hence "02 > 01". The first byte 0x45 carries sequence 2 in its top three bits
    // where 0x25 carries 1, and 0x9d is the right CRC 0x9c with one bit changed.
    const AnswerCase cases[] = {
        {"5\n", kFrame, ""},
        {"5\n", kFrame + "\xee\xee", ""},  // bytes after the CRC are not examined
        {"8\n", kFrame,
         "rxlen is overstated; the library fails with \"Failed to read data, expected 8, got 5\""},
        {"0\n", kFrame, "\"Error parsing rxlen: 0\""},
        {"n/a\n", kFrame, "no length"},
        {"2\n", kFrame,
         "the answer is 2 bytes; the library reports \"Rxlen too small\" (WLC_ERR_SHORT_PACKET)"},
        {"4\n", kFrame, "\"datalen incorrect 02 > 01\""},
        {"5\n", std::string("\x45\x02\x01\x02\x9c", 5), "\"Received out of sequence 2, expecting 1\""},
        {"5\n", std::string("\x25\x02\x01\x02\x9d", 5), "\"CRC Error\""},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.rxlen);
        // The last argument is the sequence number the answer has to carry; kFrame was built with
        // 1.
        const std::vector<std::string> problems = answerProblems(c.rxlen, c.rxdata, 1);
        // Comparing with an empty vector, rather than asking empty(), makes gtest print the
        // unexpected problems.
        if (*c.problem == '\0') {
            EXPECT_EQ(problems, std::vector<std::string>());
        } else {
            // Exactly one problem is allowed, so one fault in the answer must not set off
            // follow-up messages. The ASSERT also guards the index below; when it fails, the
            // remaining rows are not run.
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

TEST(ConformanceAnswer, ALengthInHexIsNamedAsSuch) {
    // A 19-byte frame announced as "13".
    std::string frame("\x25\x10", 2);
    // Header byte 0x25 is type 5 with sequence 1, and 0x10 announces 16 payload bytes. 2 + 16 + 1
    // gives the 19 bytes, and 19 is 13 in hex, which is what makes the announced "13"
    // recognisable.
    for (int i = 0; i < 16; ++i)
        frame += static_cast<char>(i);
    // Fills the place of the CRC without computing one. The single problem expected below is about
    // the length, so the checksum must not be reported as well.
    frame += '\0';
    const std::vector<std::string> problems = answerProblems("13\n", frame, 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "rxlen reads \"13\\n\" for a frame of 19 bytes: that is the length in hex; the "
              "library reads rxlen in decimal and takes 13 bytes");
}

// The reading of an answer predicts the library's own result: the
// library's request runs on plain files whose done flags read '1' (it
// then does not wait), with hostile rxlen and rxdata values.
TEST(ConformanceAnswer, ThePredictionIsTheLibrarysOwnResult) {
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/wlcctl-library-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The stream is a temporary that is closed at the end of the statement, so the content is on
    // file before the library is called. Binary mode and truncation leave exactly the given bytes,
    // with nothing remaining from the row before.
    auto put = [&dir](const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << text;
    };
    // These hold no content yet but must exist before the first request. The library's request
    // bytes are later read back from txdata.
    for (const char *name : {"txdata", "txlen", "stream", "ccreset"})
        put(name, "");
    put("wpc_ready", "1\n");
    put("txdone", "1\n");
    put("rxdone", "1\n");
    // The directory is chosen through the environment, so the files and both variables have to be
    // in place before initWlcProto. They stay set until the last request is done.
    setenv("VENDOR_VELTRA_WLC_DEV_DIR", dir.c_str(), 1);
    setenv("WLCPROTO_LOG_LEVEL", "silent", 1);
    ASSERT_EQ(initWlcProto(), 0);
    // A frame of @p type with @p payload bytes (the first @p code when that
    // is not -1), sequence @p sequence, good CRC.
    auto frame = [](uint8_t sequence, size_t payload, uint8_t type, int code) {
        std::string bytes;
        // The type takes the low five bits and the sequence the top three: type 0x05 with sequence
        // 1 gives 0x05 | 0x20 = 0x25. A type above 0x1f would spill into the sequence.
        bytes += static_cast<char>(type | (sequence << 5));
        // The length is a single byte, so a payload can have at most 255 bytes and a frame at most
        // 258. Longer rxdata has to come from padding.
        bytes += static_cast<char>(payload);
        // The payload counts up from 0, except that a code replaces its first byte. With a payload
        // of 0 the loop does not run and a code has nowhere to go, which is how the error frame
        // without a code is made.
        for (size_t i = 0; i < payload; ++i)
            bytes += static_cast<char>(i == 0 && code >= 0 ? code : static_cast<int>(i));
        // The checksum starts from 0xff and covers both header bytes and the payload. It is
        // computed before the byte is appended, so it does not include itself.
        return bytes + static_cast<char>(crc8(0xff, reinterpret_cast<const uint8_t *>(bytes.data()),
                                              static_cast<uint32_t>(bytes.size())));
    };
    // One pair of rxlen and rxdata with the status expected from the library. The defaults of the
    // last two members let ordinary rows stop after the status; error frames set type 0x1f and a
    // code.
    struct Hostile {
        std::string rxlen;
        size_t payload;         // of the frame in rxdata
        size_t padding;         // bytes after the frame
        int32_t libraryStatus;  // what the library is known to return
        uint8_t type = 0x05;
        int code = -1;  // the first payload byte, for an error frame
    };
    // Most rows use a 19-byte frame (16 + 3) and change what rxlen says. "13" leaves room for 10
    // payload bytes where 16 are announced, and "23" asks for more than is there. The pair 1025
    // and 1024 brackets the largest accepted length: the biggest frame has 258 bytes, so 767 or
    // 766 bytes of padding make up the rest. 65537 is 65536 + 1 and ends as a short packet, like
    // 2, and not as an invalid length, like 8192.
    const Hostile cases[] = {
        {"19\n", 16, 0, WLC_OK},
        {" 19\n", 16, 0, WLC_OK},
        {"\n19\n", 16, 0, WLC_ERR_INVALID},
        {"", 16, 0, WLC_ERR_IO},
        {"0\n", 16, 0, WLC_ERR_INVALID},
        {"n/a\n", 16, 0, WLC_ERR_INVALID},
        {"8192\n", 16, 0, WLC_ERR_INVALID},
        {"-1\n", 16, 0, WLC_ERR_INVALID},
        {"1025\n", 255, 1025 - 258, WLC_ERR_INVALID},
        {"1024\n", 255, 1024 - 258, WLC_OK},
        {"65537\n", 16, 0, WLC_ERR_SHORT_PACKET},
        {"13\n", 16, 0, WLC_ERR_INVALID},
        {"23\n", 16, 0, WLC_ERR_IO},
        {"2\n", 16, 0, WLC_ERR_SHORT_PACKET},
        {"12345678901234567890\n", 16, 0, WLC_ERR_INVALID},
        // Error frames: the pad's code is the status; one without a code,
        // or with code 0, is not a success.
        {"4\n", 1, 0, 5, 0x1f, 5},
        {"4\n", 1, 0, WLC_ERR_INVALID, 0x1f, 0},
        {"3\n", 0, 0, WLC_ERR_INVALID, 0x1f},
    };
    // Raised before use, so the first request is expected to carry 1. The mask wraps 7 to 0, which
    // the eighth row reaches. A further request added outside the loop would shift the count for
    // the rows after it.
    uint8_t sequence = 0;
    for (const Hostile &c : cases) {
        SCOPED_TRACE("rxlen " + c.rxlen + " type " + std::to_string(c.type) + " code " +
                     std::to_string(c.code));
        // Each request the library builds takes the next sequence number.
        sequence = static_cast<uint8_t>((sequence + 1) & 0x07);
        // The answer has to carry the number of a request that has not been sent yet, since the
        // done flags already read '1' and the library will not wait for a later write. That is why
        // the sequence is predicted here.
        const std::string rxdata =
            frame(sequence, c.payload, c.type, c.code) + std::string(c.padding, '\xee');
        put("rxlen", c.rxlen);
        put("rxdata", rxdata);
        uint8_t payload[2] = {1, 2};
        uint8_t response[1024];
        // Passed by address, so it is set to the full buffer size again for each row and cannot
        // carry over the length of an earlier answer.
        size_t length = sizeof response;
        const int32_t status = sendPropRequest(5, payload, sizeof payload, response, &length, 100);
        EXPECT_EQ(status, c.libraryStatus);
        // txdata now holds the request the library wrote. The top three bits of its first byte are
        // the sequence it really used, which checks the prediction made above.
        std::ifstream sent(dir + "/txdata", std::ios::binary);
        const int used = (sent.get() >> 5) & 0x07;
        EXPECT_EQ(used, sequence);
        // The verdict is formed from the same two texts and the sequence actually sent. It is
        // compared with the status of the call and not with the table, so the check and the
        // library are held against each other directly.
        const wlcctl::conformance::AnswerVerdict verdict =
            wlcctl::conformance::judgeAnswer(c.rxlen, rxdata, static_cast<uint8_t>(used));
        EXPECT_EQ(verdict.status, status) << all(verdict.problems);
        // An error frame is the pad's answer, relayed as it should be.
        EXPECT_EQ(verdict.problems.empty(), status == WLC_OK || c.type == 0x1f) << all(verdict.problems);
    }
    // The environment belongs to the whole process; left set, these would still be there for the
    // tests that follow.
    unsetenv("VENDOR_VELTRA_WLC_DEV_DIR");
    unsetenv("WLCPROTO_LOG_LEVEL");
    // rmdir removes empty directories only, so this list has to name each file written above. A
    // new attribute file needs an entry here too.
    for (const char *name :
         {"txdata", "txlen", "stream", "ccreset", "wpc_ready", "txdone", "rxdone", "rxlen", "rxdata"})
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

// The page for driver authors is made from the attribute table; its
// "Checked by" column must name the tests that do.
TEST(ConformanceAttributeTable, EachAttributeNamesTheTestsThatCheckIt) {
    // The names of the conformance tests as the tool knows them, against which the names given by
    // each attribute are looked up.
    std::vector<std::string> tests;
    for (const wlcctl::conformance::CheckSpec &check : wlcctl::conformance::checkTable())
        tests.push_back(check.name);
    const std::vector<std::string> &texts = wlcctl::conformance::textAttributes();
    for (const wlcctl::conformance::AttributeSpec &entry : wlcctl::conformance::attributeTable()) {
        SCOPED_TRACE(entry.name);
        // Every attribute of the tools' table has its texts here.
        EXPECT_STRNE(entry.withoutIt, "");
        EXPECT_STRNE(entry.format, "");
        const std::vector<std::string> names = wlcctl::conformance::checkingTests(entry);
        // Stops here when the list is empty, because front() on an empty vector is undefined.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), "attributes");  // the one that looks at every attribute
        for (const std::string &name : names)
            EXPECT_NE(std::find(tests.begin(), tests.end(), name), tests.end()) << name << " is no test";
        // The comparison works both ways: an attribute with a text format must name text-formats,
        // and one without it must not.
        const bool text = std::find(texts.begin(), texts.end(), entry.name) != texts.end();
        EXPECT_EQ(std::find(names.begin(), names.end(), "text-formats") != names.end(), text);
        // Three modes are allowed: read-only, write-only for the owner, and both. The bits are
        // then compared with the declared access, so 0444 passes only for an attribute that is
        // read and not written, and 0200 only for one that is written and not read.
        EXPECT_TRUE(entry.mode == 0444 || entry.mode == 0200 || entry.mode == 0644) << entry.mode;
        // Whatever is not write-only counts as readable, while writable needs one of the two
        // values named below. For 0644 both masks are non-zero, so it needs kReadWrite.
        const bool reads = entry.access != wlcctl::conformance::Access::kWrite;
        const bool writes = entry.access == wlcctl::conformance::Access::kWrite ||
                            entry.access == wlcctl::conformance::Access::kReadWrite;
        EXPECT_EQ((entry.mode & 0444) != 0, reads);
        EXPECT_EQ((entry.mode & 0200) != 0, writes);
    }
}

// ------------------------------------------------------------------ reports

TEST(ConformanceReportText, EveryTextBecomesOnePrintableLine) {
    // Line feed, carriage return and tab become two-character escapes, and other control bytes
    // become \x and two hex digits. Valid UTF-8 passes unchanged, while of an invalid sequence
    // each byte is escaped on its own. A backslash stays single, so the result is meant for
    // reading and cannot be turned back into the input with certainty. The NUL is added as a
    // std::string because a literal would end at it.
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"plain /sys/class", "plain /sys/class"},
        {"a\nok 7 receive", "a\\nok 7 receive"},
        {"cr\r tab\t esc\x1b[31m del\x7f nul" + std::string(1, '\0'),
         "cr\\r tab\\t esc\\x1b[31m del\\x7f nul\\x00"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c"},
        // A lone continuation byte, a cut sequence, an overlong '/', a
        // surrogate and a code point past U+10FFFF.
        {"\x80 \xc3 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",
         "\\x80 \\xc3 \\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},
        {"back\\slash \"quoted\\n\"", "back\\slash \"quoted\\n\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wlcctl::conformance::printableLine(c.text), c.line);
    }
}

// A result whose every text could break a report open.
wlcctl::conformance::TestResult hostileResult() {
    // The texts carry lines that look like KTAP results, a SKIP directive, XML markup with the end
    // of a CDATA section, a control character XML 1.0 does not allow, and a byte that is not
    // UTF-8. The KTAP and the JUnit test share this result, so a change here has to be followed in
    // the expected texts of both.
    wlcctl::conformance::TestResult result;
    result.name = "ccreset";
    result.note("before the reset\nok 7 receive");
    result.fail("refused <b>&amp;</b> \"]]>\x01\xff\nnot ok 8 forged");
    result.note("after\r\n# SKIP");
    return result;
}

TEST(ConformanceReports, KtapKeepsEachTextOnItsOwnLine) {
    wlcctl::conformance::TestResult skippedTest = wlcctl::conformance::skipped("busy", "why\nok 3 x");
    std::ostringstream out;
    wlcctl::conformance::KtapWriter ktap(out);
    // The plan announces two tests, so two results must follow, numbered 1 and 2, for the output
    // to read back without errors.
    ktap.begin(2, {"device directory /tmp/a\nok 1 ccreset"});
    ktap.write(1, hostileResult());
    ktap.write(2, skippedTest);
    ktap.comment(
        wlcctl::conformance::totalsLine(wlcctl::conformance::countResults({hostileResult(), skippedTest})));
    // The whole output is compared, which also fixes the order: header comments before the plan,
    // and the diagnostics of a test before its result line. Notes and the failure appear in the
    // order they were added.
    EXPECT_EQ(out.str(),
              "KTAP version 1\n"
              "# device directory /tmp/a\\nok 1 ccreset\n"
              "1..2\n"
              "# before the reset\\nok 7 receive\n"
              "# refused <b>&amp;</b> \"]]>\\x01\\xff\\nnot ok 8 forged\n"
              "# after\\r\\n# SKIP\n"
              "not ok 1 ccreset\n"
              "ok 2 busy # SKIP why\\nok 3 x\n"
              "# Totals: pass:0 fail:1 xfail:0 xpass:0 skip:1 error:0\n");
    // A second look through the reader: even with the forged "ok 7" and "not ok 8" in the texts it
    // must find two tests and no error.
    const wlcctltest::KtapDocument document = readKtap(out.str());
    EXPECT_EQ(document.errors, std::vector<std::string>());
    EXPECT_EQ(document.tests.size(), 2u);
}

TEST(ConformanceReports, TheTotalsLineCountsATimeoutAsAFailure) {
    // Results 0 and 4 are left as constructed and count as passes. The failure and the timeout
    // make fail:2, and the skip is counted apart, which accounts for all five.
    std::vector<wlcctl::conformance::TestResult> results(5);
    results[1].fail("broken");
    results[2].timeOut("after 300 ms");
    results[3].skip("needs send to pass");
    EXPECT_EQ(wlcctl::conformance::totalsLine(wlcctl::conformance::countResults(results)),
              "Totals: pass:2 fail:2 xfail:0 xpass:0 skip:1 error:0");
}

#ifdef WLC_TEST_HAVE_EXPAT
TEST(ConformanceReports, JunitNamesTheReasonAndCountsASubtestOnce) {
    using wlcctl::conformance::TestResult;
    TestResult formats;
    formats.name = "text-formats";
    // The outcome is set directly instead of through fail(), so the parent has no failure text of
    // its own. The reason is to come from the failing subtest.
    formats.outcome = wlcctl::conformance::Outcome::kFail;
    TestResult good;
    good.name = "rxlen";
    TestResult bad;
    bad.name = "serial_number";
    bad.note("serial_number read in 0.1 ms");
    bad.fail("serial_number reads \"1\" with no line end");
    // A test with subtests is replaced by them in the report. The count is therefore ccreset,
    // rxlen, serial_number, send and busy, which is 5 with 3 failures; counting the parent as well
    // would give 6 and 4.
    formats.subtests = {good, bad};
    TestResult hung;
    hung.name = "send";
    hung.timeOut("after 300 ms");
    hung.note("no result within 1301 ms: a read, write or poll of an attribute blocked");
    // The note has to be added first, since back() takes the latest diagnostic. It replaces the
    // bare time limit as the reason shown in the report.
    hung.failure = hung.diagnostics.back();
    const std::string xml = wlcctl::conformance::junitXml(
        {hostileResult(), formats, hung, wlcctl::conformance::skipped("busy", "x")}, "wlcctl.conformance");
    const wlcctltest::JunitDocument document = wlcctltest::readJunit(xml);
    // Nothing below means much for XML that does not parse, so the test ends here and prints the
    // document.
    ASSERT_TRUE(document.wellFormed) << document.error << "\n" << xml;
    EXPECT_EQ(document.declaredTests, 5u);
    EXPECT_EQ(document.declaredFailures, 3u);
    EXPECT_EQ(document.declaredSkipped, 1u);
    ASSERT_EQ(document.cases.size(), 5u);
    // A subtest keeps its own name, and its parent's name is appended to the class. The cases come
    // in the order of the results, with the subtests at their parent's place.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"wlcctl.conformance", "ccreset"},
        {"wlcctl.conformance.text-formats", "rxlen"},
        {"wlcctl.conformance.text-formats", "serial_number"},
        {"wlcctl.conformance", "send"},
        {"wlcctl.conformance", "busy"}};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(document.cases[i].className, names[i].first);
        EXPECT_EQ(document.cases[i].name, names[i].second);
    }
    // The reader has already undone the XML escaping, so "&amp;" coming back as these five
    // characters shows that it was escaped as text and not passed through. The control bytes were
    // made printable before that.
    EXPECT_EQ(document.cases[0].message, "refused <b>&amp;</b> \"]]>\\x01\\xff\\nnot ok 8 forged");
    EXPECT_EQ(document.cases[2].message, "serial_number reads \"1\" with no line end");
    EXPECT_EQ(document.cases[3].message,
              "no result within 1301 ms: a read, write or poll of an attribute blocked");
}
#endif

// A directory of plain files standing in for a driver.
class ConformanceFiles : public ::testing::Test {
protected:
    // Each test gets a new, empty directory. The variables are cleared because the tool can take
    // its directories from the environment, and a value set on the host would point it away from
    // the files made here.
    void SetUp() override {
        char pattern[] = "/tmp/wlcctl-conformance-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        unsetenv("VENDOR_VELTRA_WLC_DEV_DIR");
        unsetenv("VENDOR_VELTRA_WLC_PSP_DIR");
        unsetenv("VENDOR_VELTRA_BATT_PSP_DIR");
    }
    // Files go first, then directories from last to first so that an inner one is gone before its
    // parent, then the root; rmdir refuses a directory that still holds something. Results are
    // ignored, so a name recorded twice does no harm. Clearing the lists lets a test call TearDown
    // and SetUp itself to start over.
    void TearDown() override {
        for (const std::string &name : names_)
            unlink((dir_ + "/" + name).c_str());
        for (auto name = directories_.rbegin(); name != directories_.rend(); ++name)
            rmdir((dir_ + "/" + *name).c_str());
        rmdir(dir_.c_str());
        names_.clear();
        directories_.clear();
    }
    // The name is recorded only once mkdir has succeeded. The ASSERT leaves this helper and not
    // the calling test, which carries on after a failure.
    void directory(const std::string &name) {
        ASSERT_EQ(mkdir((dir_ + "/" + name).c_str(), 0700), 0);
        directories_.push_back(name);
    }
    // Reads the whole file. One that cannot be opened gives an empty string, so a caller sees a
    // missing file as missing content.
    std::string text(const std::string &name) const {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // Replaces the content of an existing file, so a test can call it again with a new value. The
    // stream is closed by the end of the statement, before a tool run can look at it. Directories
    // in the name must have been made with directory() first.
    void file(const std::string &name, const std::string &text) {
        std::ofstream(dir_ + "/" + name) << text;
        names_.push_back(name);
    }
    // Without a trailing slash; the expected messages are built from it and would not match with
    // one.
    std::string dir_;
    // Paths below dir_ that TearDown unlinks. FIFOs, symlinks and files the tool writes do not go
    // through file(), so the tests that cause them add the name themselves.
    std::vector<std::string> names_;
    std::vector<std::string> directories_;
};

TEST_F(ConformanceFiles, WithoutADriverEveryTestIsSkippedAndOneLineSaysWhereItLooked) {
    // One way of pointing the tool at a place without a driver. variable is null when the
    // directory comes from the arguments.
    struct Where {
        std::vector<std::string> args;
        const char *variable;
        std::string line;
    };
    const std::string missing = dir_ + "/none";
    // The first two rows name the same missing path and differ in where it came from, which the
    // line has to say. The third is a directory that exists but is empty, and gets a different
    // reason.
    const Where cases[] = {
        {{"--dev-dir", missing},
         nullptr,
         "no driver: " + missing + " (vendor.veltra.wlc.dev_dir from --dev-dir) is not a directory"},
        {{},
         "VENDOR_VELTRA_WLC_DEV_DIR",
         "no driver: " + missing +
             " (vendor.veltra.wlc.dev_dir from VENDOR_VELTRA_WLC_DEV_DIR) is not a directory"},
        {{"--dev-dir", dir_},
         nullptr,
         "no driver: " + dir_ +
             " (vendor.veltra.wlc.dev_dir from --dev-dir) holds none of the driver's attributes"},
    };
    for (const Where &c : cases) {
        SCOPED_TRACE(c.line);
        // The variable is set just for the run and removed before the checks, because a failing
        // ASSERT below would leave the test and keep it set for later ones.
        if (c.variable != nullptr) setenv(c.variable, missing.c_str(), 1);
        std::vector<std::string> args = c.args;
        // The device option belongs to the tool and stands before the command name, so the command
        // is appended after it.
        args.insert(args.end(), {"conformance", "--active"});
        const ToolResult result = runTool(args);
        if (c.variable != nullptr) unsetenv(c.variable);
        EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
        const wlcctltest::KtapDocument ktap = readKtap(result.out);
        EXPECT_EQ(ktap.errors, std::vector<std::string>());
        // All ten tests are still listed when none can run, so a reader of the report sees what
        // was left out and the plan stays the same.
        ASSERT_EQ(ktap.tests.size(), 10u);
        for (const wlcctltest::KtapTest &test : ktap.tests) {
            EXPECT_TRUE(test.ok);
            EXPECT_EQ(test.directive, "SKIP");
            EXPECT_EQ(test.reason, "no driver");
        }
        size_t lines = 0;
        // rfind with position 0 matches at the start of the line only. The comparison gives 0 or
        // 1, so lines ends up as the number of matching header lines.
        for (const std::string &line : ktap.header)
            lines += line.rfind("no driver", 0) == 0;
        EXPECT_EQ(lines, 1u);
        EXPECT_NE(std::find(ktap.header.begin(), ktap.header.end(), c.line), ktap.header.end()) << result.out;
    }
}

TEST_F(ConformanceFiles, ABlockingAttributeTimesOutItsTestAndTheRestRun) {
    // A FIFO without a writer: opening it for reading blocks, as a driver
    // stuck in its show function would.
    ASSERT_EQ(mkfifo((dir_ + "/rxlen").c_str(), 0600), 0);
    // Recorded by hand, as mkfifo did not go through file().
    names_.push_back("rxlen");
    file("txdone", "0\n");
    file("rxdone", "0\n");
    const ToolResult result = runTool({"--dev-dir", dir_, "conformance", "--timeout-ms", "300"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    const wlcctltest::KtapDocument ktap = readKtap(result.out);
    EXPECT_EQ(ktap.errors, std::vector<std::string>());
    ASSERT_EQ(ktap.tests.size(), 10u);
    // The first test is the one that reads rxlen, so the FIFO holds it up until the 300 ms are
    // over. The results after it show that the run went on.
    EXPECT_FALSE(ktap.tests[0].ok);
    EXPECT_EQ(ktap.tests[0].directive, "TIMEOUT");
    EXPECT_EQ(ktap.tests[0].reason, "after 300 ms");
    // Plain files hold '0': flag-text passes; poll never reports on them.
    EXPECT_TRUE(ktap.tests[1].ok);
    EXPECT_FALSE(ktap.tests[2].ok);
    // An empty directive means an ordinary failure, as opposed to the timeout of the first test.
    EXPECT_EQ(ktap.tests[2].directive, "");
    // at() throws when there is no diagnostic, which gtest reports as a failure, where an index
    // would read past the end.
    EXPECT_NE(ktap.tests[2].diagnostics.at(0).find("as a plain file or a debugfs node does"),
              std::string::npos);
}

// txdone a symlink to itself: it is there, but cannot be opened; reported as
// the loop it is, not as missing.
TEST_F(ConformanceFiles, ASymlinkLoopIsNamedAsSuch) {
    // The target is relative and is resolved in the link's own directory, so it leads back to the
    // link. Opening it fails with ELOOP although lstat would find an entry.
    ASSERT_EQ(symlink("txdone", (dir_ + "/txdone").c_str()), 0);
    // unlink removes the link itself and does not follow it, so the ordinary cleanup works here.
    names_.push_back("txdone");
    file("rxdone", "0\n");
    const ToolResult result = runTool({"--dev-dir", dir_, "conformance"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const wlcctltest::KtapDocument ktap = readKtap(result.out);
    ASSERT_EQ(ktap.tests.size(), 10u) << result.out;
    const std::string loop = "Too many levels of symbolic links (ELOOP)";
    EXPECT_TRUE(
        contains(ktap.tests[0].diagnostics, "txdone cannot be reached: " + loop + " (" + dir_ +
                                                "/txdone): every send wait fails with \"Cannot read\""))
        << result.out;
    // Missing and unreachable call for different remedies, so the message for the one must not
    // appear beside the other.
    EXPECT_FALSE(contains(ktap.tests[0].diagnostics, "txdone is missing")) << result.out;
    // flag-text needs to read txdone and is skipped. Its reason repeats the error and points to
    // the attributes test, where the details are.
    EXPECT_EQ(ktap.tests[1].name, "flag-text");
    EXPECT_EQ(ktap.tests[1].reason, "needs txdone, which cannot be reached: " + loop + " (see attributes)");

    // A test that needed send says send was skipped, and why, not that no
    // txdone rose after one.
    for (const char *name : {"txdata", "txlen", "rxlen", "rxdata", "ccreset"})
        file(name, "");
    const ToolResult active = runTool({"--dev-dir", dir_, "conformance", "--active"});
    const wlcctltest::KtapDocument tests = readKtap(active.out);
    // Looked up by name and not by index, so the check does not depend on where receive stands in
    // the list. A null result ends the test before it is used.
    const wlcctltest::KtapTest *receive = wlcctltest::findTest(tests.tests, "receive");
    ASSERT_NE(receive, nullptr) << active.out;
    // The reason is a chain: receive needs send, send needs txdone, and txdone is a loop. Each
    // link has to be kept for the cause to be found from this line alone.
    EXPECT_EQ(receive->reason, "needs send, which was skipped: needs txdone, which cannot be reached: " +
                                   loop + " (see attributes)");
}

// No process of wlcctl's is left with the lock or inside the FIFO @p fifo:
// the device directory can be locked, and the FIFO has no reader (a
// process blocked opening it counts as one).
void expectNothingLeftBehind(const std::string &dir, const std::string &fifo) {
    // A directory can be opened read-only and still be locked with flock, so no lock file is
    // needed. The lock belongs to the open descriptor and would last as long as any process kept
    // it open.
    const int lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // With LOCK_NB a lock held elsewhere makes this fail at once instead of hanging the test. The
    // lock taken here goes with the close below.
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the device is still locked";
    close(lock);
    // Callers pass an empty name when the FIFO is not to be probed, for instance while the test
    // itself holds a reading end, which would count as a reader.
    if (fifo.empty()) return;
    // Opening a FIFO for writing with O_NONBLOCK fails when nobody has it open for reading, so
    // failure is the good result here.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_LT(writer, 0) << "a process still has " << fifo << " open for reading";
    if (writer >= 0) close(writer);
}

// stream read before the active tests, to be written back after them: a
// FIFO with no writer blocks the open, one whose writer never writes the
// read. Either is a test that times out, not a run that hangs holding the
// device lock.
TEST_F(ConformanceFiles, AStreamThatBlocksIsReadUnderADeadline) {
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "a writer that never writes" : "no writer");
        // Each round starts with a fresh directory, and so with a new FIFO. This must come before
        // the files are made; the last round's directory is left to the TearDown that gtest calls.
        TearDown();
        SetUp();
        file("txdone", "0\n");
        file("rxdone", "0\n");
        file("ccreset", "");
        const std::string fifo = dir_ + "/stream";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        names_.push_back("stream");
        // Both ends in one descriptor: a writer is there, and nothing comes.
        const int held = writer ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
        const ToolResult result =
            runTool({"--dev-dir", dir_, "conformance", "--active", "--timeout-ms", "300"}, 30000);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const wlcctltest::KtapDocument ktap = readKtap(result.out);
        EXPECT_EQ(ktap.errors, std::vector<std::string>()) << result.out;
        EXPECT_EQ(ktap.tests.size(), 10u);
        // The text is matched up to "within ", since the elapsed time after it differs from run to
        // run.
        EXPECT_TRUE(contains(ktap.header,
                             "stream could not be read before the tests, so it is not written back after "
                             "them: no result within "))
            << result.out;
        if (held >= 0) close(held);
        // Run in both rounds, as the lock must be free whichever call was blocked. The FIFO is
        // probed in the round without a writer.
        expectNothingLeftBehind(dir_, writer ? "" : fifo);
    }
}

// A child of @p parent that has @p path open, once there is one (0 when
// none comes within @p timeoutMs): the moment a test's process is inside
// that attribute.
pid_t childWithOpen(pid_t parent, const std::string &path, int timeoutMs) {
    // Counts the sleeps of 5 ms and not the time spent scanning, so the real wait can be longer:
    // 10000 allows 2000 scans.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        // The children are listed anew each time, because the process looked for may start at any
        // moment and an earlier test's process may have ended.
        for (const pid_t child : wlcctltest::childrenOf(parent))
            if (wlcctltest::hasDescriptorOn(child, path)) return child;
        usleep(5000);
    }
    // 0 is not the id of any child, so callers can test for it.
    return 0;
}

// SIGTERM while a test's process is blocked in the driver (reading a FIFO
// whose writer never writes): the process goes with wlcctl, and the lock
// with it.
TEST_F(ConformanceFiles, SigtermEndsTheRunWithItsTestsProcess) {
    file("txdone", "0\n");
    file("rxdone", "0\n");
    const std::string fifo = dir_ + "/rxlen";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    names_.push_back("rxlen");
    // Opening for reading and writing does not block on Linux and keeps a writer present. The
    // tool's open then succeeds and its read is what waits.
    const int held = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The limit of 60000 ms is well above the waits of 10000 ms used below, so the test's process
    // cannot end by its own timeout before the signal is sent.
    wlcctltest::ToolProcess run({"--dev-dir", dir_, "conformance", "--active", "--timeout-ms", "60000"});
    // attributes reads rxlen first.
    const pid_t test = childWithOpen(run.pid(), fifo, 10000);
    // Must hold before the kill below, where 0 would stand for this test's own process group and
    // not for a process of the tool.
    ASSERT_NE(test, 0) << "no test's process opened " << fifo;
    run.sendSignal(SIGTERM);
    const ToolResult result = run.wait(10000);
    // Signal 0 delivers nothing and just asks whether the process exists. errno is read right
    // after the call, before anything else can change it. ESRCH is required because a failure for
    // another reason would not show that the process is gone.
    const bool testGone = kill(test, 0) != 0 && errno == ESRCH;
    // Done while held is still open. That descriptor is itself a reading end of the FIFO, so just
    // the lock can be checked.
    expectNothingLeftBehind(dir_, "");
    close(held);
    // The tool is expected to die of the signal itself, not to exit with a code, so whoever
    // started it can tell that it was interrupted.
    EXPECT_EQ(result.signal, SIGTERM) << result.out << result.err;
    EXPECT_EQ(result.err, "wlcctl: conformance stopped by SIGTERM during attributes; nothing was changed\n");
    EXPECT_TRUE(testGone) << "the test's process " << test << " outlived wlcctl";
}

// A device directory whose name holds a line of the caller's choosing, XML
// and control characters and a byte that is not UTF-8: every report keeps
// it inside the text it belongs to.
TEST_F(ConformanceFiles, AHostileDirectoryNameStaysInsideItsTextInEveryReport) {
    // Holds no slash, so it is one directory name despite its line breaks. Each part is aimed at a
    // different report: the "ok 7" line at KTAP, the markup and "]]>" at XML, and the last byte at
    // anything that must be UTF-8.
    const std::string name = "d\nok 7 receive\n<&\"']]>\x01\xff";
    directory(name);
    file(name + "/txdone", "0\n");
    file(name + "/rxdone", "0\n");
    // Written by the tool and not by file(), so it is named here, ahead of the run, to be removed
    // even if an ASSERT ends the test.
    names_.push_back("out.xml");
    const std::string device = dir_ + "/" + name;
    const ToolResult result = runTool({"--dev-dir", device, "conformance", "--junit", dir_ + "/out.xml"});
    // A failure is expected, because the two flags are the only attributes present.
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const wlcctltest::KtapDocument ktap = readKtap(result.out);
    EXPECT_EQ(ktap.errors, std::vector<std::string>()) << result.out;
    EXPECT_EQ(ktap.tests.size(), 10u);
    // The directory as KTAP and JUnit show it: line breaks, the control character and the stray
    // byte are escaped, while quotes and markup stay as they are. The XML reader has undone the
    // XML escaping by the time this is compared.
    const std::string shown = dir_ + "/d\\nok 7 receive\\n<&\"']]>\\x01\\xff";
    EXPECT_NE(std::find(ktap.header.begin(), ktap.header.end(),
                        "device directory " + shown + " (vendor.veltra.wlc.dev_dir from --dev-dir)"),
              ktap.header.end())
        << result.out;
    EXPECT_TRUE(contains(ktap.tests[0].diagnostics, "rxlen is missing (" + shown + "/rxlen)")) << result.out;
#ifdef WLC_TEST_HAVE_EXPAT
    // What the tool wrote is read back and must parse despite the name; the first case then has to
    // show the path in the same printable form as KTAP.
    const wlcctltest::JunitDocument junit = wlcctltest::readJunit(text("out.xml"));
    EXPECT_TRUE(junit.wellFormed) << junit.error << "\n" << text("out.xml");
    ASSERT_FALSE(junit.cases.empty());
    EXPECT_EQ(junit.cases[0].message,
              "rxdata is missing (" + shown +
                  "/rxdata): every answer fails with \"Cannot open for read\" (WLC_ERR_IO)");
#endif
    // JSON strings can carry line breaks and control characters by escaping them, so this report
    // gives the name itself and not the printable form.
    const ToolResult json = runTool({"--dev-dir", device, "-J", "conformance"});
    EXPECT_EQ(json.exitCode, 1) << json.err;
    // The last argument turns exceptions off; bad input gives a discarded value instead, which the
    // next line checks so that the output can be printed.
    const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << json.out;
    // The byte that is not UTF-8 becomes U+FFFD; the rest is kept.
    EXPECT_EQ(document["driver"]["device_dir"]["path"], dir_ + "/d\nok 7 receive\n<&\"']]>\x01\xef\xbf\xbd");
}

// Plain files have no channel behind them: a reset can clear nothing, so
// ccreset cannot pass. Flags that read '0' give it nothing to see; flags
// that read '1' show that the reset did nothing.
TEST_F(ConformanceFiles, APlainFileResetIsNeverTakenForAWorkingOne) {
    // One row for each state the flags can be left in. A skip counts as ok in KTAP, so the first
    // row has ok true together with the directive SKIP, and the second is an ordinary failure
    // without a directive.
    const struct {
        const char *flags;
        bool ok;
        const char *directive;
        const char *said;  // the skip's reason or the failure's diagnostic
    } cases[] = {
        {"0\n", true, "SKIP",
         "neither done flag reads done and no send raised one (needs send to pass): nothing a reset "
         "would clear, so its effect cannot be seen"},
        {"1\n", false, "",
         "after the reset txdone and rxdone still read done 100 ms after the write: the library's next "
         "wait takes the stale '1' for done"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        for (const char *name : {"txdata", "txlen", "rxlen", "rxdata", "ccreset"})
            file(name, "");
        // Both flags get the same value. The second round overwrites the files of the first, in
        // the same directory.
        file("txdone", c.flags);
        file("rxdone", c.flags);
        const ToolResult result =
            runTool({"--dev-dir", dir_, "conformance", "--active", "--timeout-ms", "300"});
        // The exit code is 1 in both rounds, even where ccreset is just skipped, so it says
        // nothing about ccreset; the checks below look at that test alone.
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const wlcctltest::KtapDocument ktap = readKtap(result.out);
        EXPECT_EQ(ktap.errors, std::vector<std::string>()) << result.out;
        const wlcctltest::KtapTest *ccreset = wlcctltest::findTest(ktap.tests, "ccreset");
        ASSERT_NE(ccreset, nullptr) << result.out;
        EXPECT_EQ(ccreset->ok, c.ok) << result.out;
        EXPECT_EQ(ccreset->directive, c.directive) << result.out;
        // A skip gives its reason on the result line, while a failure explains itself in the
        // diagnostics, where the line may be one of several.
        if (c.ok) {
            EXPECT_EQ(ccreset->reason, c.said);
        } else {
            EXPECT_NE(std::find(ccreset->diagnostics.begin(), ccreset->diagnostics.end(), c.said),
                      ccreset->diagnostics.end())
                << result.out;
        }
    }
}

// Its help lists its own exit codes, not the request commands' statuses.
TEST(ConformanceUsage, HelpGivesItsOwnExitCodes) {
    const ToolResult result = runTool({"conformance", "--help"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Matched as one block, so the order and the spacing of the lines count too. A new exit code
    // has to be added here.
    EXPECT_NE(result.out.find("Exit codes:\n"
                              "  0   every test passed (or was skipped, at least one passed)\n"
                              "  1   a test failed or timed out\n"
                              "  4   every test was skipped (e.g. no driver found)\n"
                              "  64  usage error: bad option or argument (nothing is run)\n"
                              "  73  the --junit file cannot be written\n"
                              "  74  the output could not all be written\n"
                              "  75  another wlcctl holds the device (--active; see --wait-lock)\n"),
              std::string::npos)
        << result.out;
    // The names of the library's statuses must not appear anywhere in this help, since its exit
    // codes mean something else.
    EXPECT_EQ(result.out.find("WLC_ERR_"), std::string::npos) << result.out;
}

TEST(ConformanceUsage, BadOptionsAreUsageErrors) {
    // The requests lack a payload part, use a type too large for the five bits a frame has for it
    // (32, where 31 is the highest), or hold a digit that is not hex. Each row has at least three
    // entries, which the trace below relies on.
    const std::vector<std::vector<std::string>> cases = {
        {"conformance", "--request", "5"},    {"conformance", "--request", "32:00"},
        {"conformance", "--request", "5:0g"}, {"conformance", "--timeout-ms", "0"},
        {"conformance", "--timeout-ms", "x"}, {"conformance", "--junit", "/nonexistent/dir/out.xml"},
    };
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(args[1] + " " + args[2]);
        const ToolResult result = runTool(args);
        // The --junit row is well formed, but its file cannot be created, which has its own code.
        // Empty output in all rows shows that no test was started.
        EXPECT_EQ(result.exitCode, args[1] == "--junit" ? 73 : 64) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// A --junit file that cannot be created, or cannot take the report, is
// named with the reason, exit 73.
TEST(ConformanceUsage, AJunitFileThatCannotBeWrittenSaysWhy) {
    // The two paths fail at different moments: the first when the file is created, since its
    // directory does not exist, and the second when it is written, since /dev/full opens normally
    // and then answers writes with ENOSPC. The wording comes from strerror so that it matches the
    // C library in use.
    const struct {
        const char *path;
        std::string error;
    } cases[] = {
        {"/nonexistent/dir/out.xml", std::strerror(ENOENT) + std::string(" (ENOENT)")},
        {"/dev/full", std::strerror(ENOSPC) + std::string(" (ENOSPC)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The device directory does not exist either, which alone would end in exit code 4. The
        // unwritten report takes precedence over that.
        const ToolResult result = runTool({"--dev-dir", "/nonexistent", "conformance", "--junit", c.path});
        EXPECT_EQ(result.exitCode, 73) << result.out;
        EXPECT_EQ(result.err, std::string("wlcctl: cannot write ") + c.path + ": " + c.error + "\n");
    }
}

}  // namespace
