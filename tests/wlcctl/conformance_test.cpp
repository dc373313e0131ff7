// wlcctl conformance without the simulator: the text forms of the
// attributes and of an answer, judged as the library reads them; a machine
// without a driver; a driver whose attribute blocks; bad command lines.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "conformance/text_formats.h"
#include "conformance/transfer.h"
#include "ktap_reader.h"
#include "tool_runner.h"

namespace {

using wlcctl::conformance::answerProblems;
using wlcctl::conformance::checkTextFormat;
using wlcctl::conformance::FormatFinding;
using wlcctltest::readKtap;
using wlcctltest::runTool;
using wlcctltest::ToolResult;

enum class Verdict { kOk, kWarning, kFailure };

struct FormatCase {
    const char *attribute;
    const char *text;
    Verdict verdict;
    const char *message;  // in the failure or warning; "" for ok
};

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

std::string all(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

TEST(ConformanceTextFormats, EachAttributeIsJudgedAsTheLibraryReadsIt) {
    for (const FormatCase &c : kFormatCases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.text);
        const FormatFinding finding = checkTextFormat(c.attribute, c.text);
        EXPECT_EQ(finding.failures.empty(), c.verdict != Verdict::kFailure) << all(finding.failures);
        EXPECT_EQ(finding.warnings.empty(), c.verdict != Verdict::kWarning) << all(finding.warnings);
        const std::string said = all(c.verdict == Verdict::kFailure ? finding.failures : finding.warnings);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

// The frame 0x25 0x02 0x01 0x02 0x9c: type 5, sequence 1, payload 01 02.
const std::string kFrame("\x25\x02\x01\x02\x9c", 5);

struct AnswerCase {
    const char *rxlen;
    std::string rxdata;
    const char *problem;  // "" when the library accepts the answer
};

TEST(ConformanceAnswer, TheAnswerIsReadAsTheLibraryReadsIt) {
    const AnswerCase cases[] = {
        {"5\n", kFrame, ""},
        {"5\n", kFrame + "\xee\xee", ""},  // bytes after the CRC are not examined
        {"8\n", kFrame,
         "rxlen is overstated; the library fails with \"Failed to read data, expected 8, got 5\""},
        {"0\n", kFrame, "\"Error parsing rxlen: 0\""},
        {"n/a\n", kFrame, "no length"},
        {"2\n", kFrame, "\"Rxlen too small\""},
        {"4\n", kFrame, "\"datalen incorrect 02 > 01\""},
        {"5\n", std::string("\x45\x02\x01\x02\x9c", 5), "\"Received out of sequence 2, expecting 1\""},
        {"5\n", std::string("\x25\x02\x01\x02\x9d", 5), "\"CRC Error\""},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.rxlen);
        const std::vector<std::string> problems = answerProblems(c.rxlen, c.rxdata, 1);
        if (*c.problem == '\0') {
            EXPECT_EQ(problems, std::vector<std::string>());
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

TEST(ConformanceAnswer, ALengthInHexIsNamedAsSuch) {
    // A 19-byte frame announced as "13".
    std::string frame("\x25\x10", 2);
    for (int i = 0; i < 16; ++i)
        frame += static_cast<char>(i);
    frame += '\0';
    const std::vector<std::string> problems = answerProblems("13\n", frame, 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "rxlen reads \"13\\n\" for a frame of 19 bytes: that is the length in hex; the "
              "library reads rxlen in decimal and takes 13 bytes");
}

// A directory of plain files standing in for a driver.
class ConformanceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wlcctl-conformance-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        unsetenv("VENDOR_VELTRA_WLC_DEV_DIR");
        unsetenv("VENDOR_VELTRA_WLC_PSP_DIR");
        unsetenv("VENDOR_VELTRA_BATT_PSP_DIR");
    }
    void TearDown() override {
        for (const std::string &name : names_)
            unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }
    void file(const std::string &name, const std::string &text) {
        std::ofstream(dir_ + "/" + name) << text;
        names_.push_back(name);
    }
    std::string dir_;
    std::vector<std::string> names_;
};

TEST_F(ConformanceFiles, WithoutADriverEveryTestIsSkippedAndOneLineSaysWhereItLooked) {
    struct Where {
        std::vector<std::string> args;
        const char *variable;
        std::string line;
    };
    const std::string missing = dir_ + "/none";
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
        if (c.variable != nullptr) setenv(c.variable, missing.c_str(), 1);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"conformance", "--active"});
        const ToolResult result = runTool(args);
        if (c.variable != nullptr) unsetenv(c.variable);
        EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
        const wlcctltest::KtapDocument ktap = readKtap(result.out);
        EXPECT_EQ(ktap.errors, std::vector<std::string>());
        ASSERT_EQ(ktap.tests.size(), 10u);
        for (const wlcctltest::KtapTest &test : ktap.tests) {
            EXPECT_TRUE(test.ok);
            EXPECT_EQ(test.directive, "SKIP");
            EXPECT_EQ(test.reason, "no driver");
        }
        size_t lines = 0;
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
    names_.push_back("rxlen");
    file("txdone", "0\n");
    file("rxdone", "0\n");
    const ToolResult result = runTool({"--dev-dir", dir_, "conformance", "--timeout-ms", "300"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    const wlcctltest::KtapDocument ktap = readKtap(result.out);
    EXPECT_EQ(ktap.errors, std::vector<std::string>());
    ASSERT_EQ(ktap.tests.size(), 10u);
    EXPECT_FALSE(ktap.tests[0].ok);
    EXPECT_EQ(ktap.tests[0].directive, "TIMEOUT");
    EXPECT_EQ(ktap.tests[0].reason, "after 300 ms");
    // Plain files hold '0': flag-text passes; poll never reports on them.
    EXPECT_TRUE(ktap.tests[1].ok);
    EXPECT_FALSE(ktap.tests[2].ok);
    EXPECT_EQ(ktap.tests[2].directive, "");
    EXPECT_NE(ktap.tests[2].diagnostics.at(0).find("as a plain file or a debugfs node does"),
              std::string::npos);
}

TEST(ConformanceUsage, BadOptionsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"conformance", "--request", "5"},    {"conformance", "--request", "32:00"},
        {"conformance", "--request", "5:0g"}, {"conformance", "--timeout-ms", "0"},
        {"conformance", "--timeout-ms", "x"}, {"conformance", "--junit", "/nonexistent/dir/out.xml"},
    };
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(args[1] + " " + args[2]);
        const ToolResult result = runTool(args);
        EXPECT_EQ(result.exitCode, args[1] == "--junit" ? 73 : 64) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
