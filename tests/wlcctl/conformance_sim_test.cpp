// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcctl conformance against the driver simulator: the plain simulator
// passes every test; each quirk makes exactly the test of the rule it
// breaks fail, with a diagnostic naming it; a slow answer passes. The KTAP
// and the JUnit XML are read back with real parsers.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ktap_reader.h"
#ifdef WLC_TEST_HAVE_EXPAT
#include "junit_reader.h"
#endif
#include "proc_scan.h"
#include "support/sim_harness.h"
#include "tool_runner.h"

namespace {

using wlcctltest::findTest;
using wlcctltest::KtapDocument;
using wlcctltest::KtapTest;
using wlcctltest::readKtap;
using wlcctltest::runTool;
using wlcctltest::ToolProcess;
using wlcctltest::ToolResult;

const std::vector<std::string> kTestNames = {"attributes",   "flag-text", "flag-pollable", "flag-poll-quiet",
                                             "text-formats", "send",      "receive",       "fresh-answer",
                                             "ccreset",      "busy"};

// Delays that leave the checks of timing a wide margin on a loaded machine:
// a send takes 50 ms, the answer 200 ms more.
const char kScenario[] = R"({"delays": {"txdone_ms": 50, "rxdone_ms": 200}})";

bool contains(const std::vector<std::string> &lines, const std::string &text) {
    for (const std::string &line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// The child process of @p parent, once it has one (0 when none comes
// within 10 s).
pid_t childOf(pid_t parent) {
    for (int waited = 0; waited < 10000; waited += 2) {
        const std::vector<pid_t> children = wlcctltest::childrenOf(parent);
        if (!children.empty()) return children.back();
        usleep(2000);
    }
    return 0;
}

class ConformanceSim : public ::testing::Test {
protected:
    void start(const std::vector<std::string> &quirks = {}) {
        std::vector<std::string> args;
        for (const std::string &quirk : quirks) {
            args.push_back("--quirk");
            args.push_back(quirk);
        }
        ASSERT_TRUE(sim_.start(kScenario, args)) << sim_.error();
        char pattern[] = "/tmp/wlcctl-junit-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        junitPath_ = pattern;
    }

    void TearDown() override {
        if (!junitPath_.empty()) unlink(junitPath_.c_str());
    }

    std::vector<std::string> conformanceArgs(const std::vector<std::string> &extra) const {
        std::vector<std::string> args = {"--dev-dir",           sim_.deviceDir(), "--psp-dir",
                                         sim_.powerSupplyDir(), "--batt-dir",     sim_.batteryDir(),
                                         "conformance",         "--junit",        junitPath_};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    ToolResult conformance(const std::vector<std::string> &extra) const {
        return runTool(conformanceArgs(extra), 120000);
    }

    // Waits until the simulator has traced a write to @p attr by process
    // @p pid; false when none comes within 20 s.
    bool awaitWrite(const std::string &attr, pid_t pid) const {
        for (int waited = 0; waited < 20000; waited += 2) {
            for (const wlcsim::TraceEvent &event : sim_.traceEvents("write", attr))
                if (event.pid == pid) return true;
            usleep(2000);
        }
        return false;
    }

    // The driver as the active tests found it: the channel reset (a ccreset
    // write after @p mark, no send going out, both flags not done) and
    // stream back at "1".
    void expectDriverPutBack(size_t mark) const {
        EXPECT_EQ(sim_.read("stream"), "1");
        EXPECT_FALSE(sim_.traceEvents("write", "ccreset", mark).empty()) << "no channel reset";
        EXPECT_EQ(sim_.state()["sending"], false);
        EXPECT_EQ(sim_.read("txdone"), "0\n");
        EXPECT_EQ(sim_.read("rxdone"), "0\n");
    }

    // Runs the active tier and reads the KTAP back; its form must hold.
    KtapDocument runActive(ToolResult *result) {
        *result = conformance({"--active"});
        KtapDocument ktap = readKtap(result->out);
        EXPECT_EQ(ktap.errors, std::vector<std::string>()) << result->out;
        EXPECT_EQ(result->err, "");
        std::vector<std::string> names;
        for (const KtapTest &test : ktap.tests)
            names.push_back(test.name);
        EXPECT_EQ(names, kTestNames);
        return ktap;
    }

#ifdef WLC_TEST_HAVE_EXPAT
    wlcctltest::JunitDocument junit() const {
        std::ifstream in(junitPath_);
        std::stringstream text;
        text << in.rdbuf();
        return wlcctltest::readJunit(text.str());
    }
#endif

    wlctest::SimHarness sim_;
    std::string junitPath_;
};

}  // namespace

namespace {

TEST_F(ConformanceSim, ThePlainSimulatorPassesEveryTestAndIsLeftIdle) {
    start();
    ToolResult result;
    const KtapDocument ktap = runActive(&result);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    for (const KtapTest &test : ktap.tests) {
        EXPECT_TRUE(test.ok && test.directive.empty()) << test.name << "\n" << result.out;
        for (const KtapTest &subtest : test.subtests)
            EXPECT_TRUE(subtest.ok && subtest.directive.empty()) << subtest.name;
    }
    const KtapTest *textFormats = findTest(ktap.tests, "text-formats");
    ASSERT_NE(textFormats, nullptr);
    EXPECT_EQ(textFormats->subtests.size(), 13u);
    EXPECT_EQ(ktap.trailer.back(), "Totals: pass:10 fail:0 xfail:0 xpass:0 skip:0 error:0");
    EXPECT_TRUE(contains(findTest(ktap.tests, "send")->diagnostics, "txdone rose and woke the waiter"));
    EXPECT_TRUE(contains(findTest(ktap.tests, "busy")->diagnostics, "refused with EBUSY"));

#ifdef WLC_TEST_HAVE_EXPAT
    const wlcctltest::JunitDocument xml = junit();
    ASSERT_TRUE(xml.wellFormed) << xml.error;
    // text-formats is its 13 subtests.
    EXPECT_EQ(xml.cases.size(), 9u + 13u);
    EXPECT_EQ(xml.declaredTests, xml.cases.size());
    EXPECT_EQ(xml.declaredFailures, 0u);
    for (const wlcctltest::JunitCase &testCase : xml.cases)
        EXPECT_EQ(testCase.result, "passed") << testCase.className << " " << testCase.name;
#endif

    // Left reset and idle: no send going out, both flags not done.
    const nlohmann::json state = sim_.state();
    EXPECT_EQ(state["sending"], false);
    EXPECT_GE(state["counters"]["ccresets"].get<int>(), 1);
    EXPECT_EQ(sim_.read("txdone"), "0\n");
    EXPECT_EQ(sim_.read("rxdone"), "0\n");
}

TEST_F(ConformanceSim, ReadOnlyTestsWriteNothingAndDoNotReadRxdata) {
    start();
    const size_t mark = sim_.traceMark();
    const ToolResult result = conformance({});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    const KtapDocument ktap = readKtap(result.out);
    EXPECT_EQ(ktap.errors, std::vector<std::string>());
    for (const KtapTest &test : ktap.tests) {
        const bool active = test.number > 5;
        EXPECT_EQ(test.directive, active ? "SKIP" : "") << test.name;
        if (active) {
            EXPECT_EQ(test.reason, "sends requests: run with --active");
        }
    }
    EXPECT_EQ(sim_.traceEvents("write", "", mark).size(), 0u);
    EXPECT_EQ(sim_.traceEvents("read", "rxdata", mark).size(), 0u);
}

struct QuirkCase {
    const char *quirk;
    std::vector<std::string> brokenTests;
    const char *diagnostic;  // in the first broken test's (or its subtest's) diagnostics
    bool wholeLine;          // the diagnostic is the whole line, not a part of it
};

const QuirkCase kQuirkCases[] = {
    {"missing-rxlen", {"attributes"}, "rxlen is missing", false},
    {"flag-text",
     {"flag-text"},
     "txdone reads \"N\\n\": the library takes only '1' as done, so it never sees done",
     true},
    {"plain-file-poll", {"flag-pollable"}, "as a plain file or a debugfs node does", false},
    {"poll-always", {"flag-poll-quiet"}, "the library spins reopening the flag", false},
    // A timer's wakes come 100 ms apart: only a window longer than that sees one.
    {"spurious-wakes",
     {"flag-poll-quiet"},
     "txdone: after a read, poll for POLLPRI|POLLERR reported within 300 ms although txdone still read "
     "\"0\\n\"; the library spins reopening the flag instead of sleeping, and its waits never run out",
     true},
    // Each flag's wake is the rule of the test that waits for it.
    {"no-notify", {"send", "receive"}, "the driver does not notify txdone (sysfs_notify)", false},
    {"serial-no-line-end",
     {"text-formats"},
     "serial_number reads \"12345678\" with no line end; the library drops its last character",
     false},
    {"rxlen-hex",
     {"receive"},
     "rxlen reads \"13\\n\" for a frame of 19 bytes: that is the length in hex",
     false},
    {"rxlen-overstated", {"receive"}, "rxlen is overstated", false},
    {"stale-rxdone", {"fresh-answer"}, "the library reads the previous answer", false},
    {"ccreset-needs-newline", {"ccreset"}, "ccreset refuses \"1\" with EINVAL but takes \"1\\n\"", false},
    // Flags cleared 500 ms after the write are past the reset's grace.
    {"slow-reset",
     {"ccreset"},
     "after the reset txdone and rxdone still read done 100 ms after the write: the library's next wait "
     "takes the stale '1' for done",
     true},
    {"reset-keeps-rxdone",
     {"ccreset"},
     "after the reset rxdone still reads done 100 ms after the write: the library's next wait takes the "
     "stale '1' for done",
     true},
    // The kept send's txdone comes 50 ms after the reset, its answer 200 ms
    // later, both well within the watch.
    {"reset-keeps-send", {"ccreset"}, " before the reset was not dropped by it: txdone rose ", false},
    {"txlen-needs-newline",
     {"send"},
     "txlen refuses \"13\" with EINVAL but takes \"13\\n\": the library writes the length with "
     "no line end",
     false},
    {"no-ebusy", {"busy"}, "a second send silently replaces the first", false},
};

bool broken(const std::vector<std::string> &tests, const std::string &name) {
    return std::find(tests.begin(), tests.end(), name) != tests.end();
}

class ConformanceQuirk : public ConformanceSim, public ::testing::WithParamInterface<QuirkCase> {};

TEST_P(ConformanceQuirk, FailsExactlyTheTestsOfTheBrokenRule) {
    const QuirkCase &c = GetParam();
    start({c.quirk});
    ToolResult result;
    const KtapDocument ktap = runActive(&result);
    EXPECT_EQ(result.exitCode, 1) << result.out;
    for (const KtapTest &test : ktap.tests) {
        if (broken(c.brokenTests, test.name)) {
            EXPECT_FALSE(test.ok) << test.name << "\n" << result.out;
            EXPECT_EQ(test.directive, "") << test.name;
        } else {
            // Only a test that needs what is missing may skip.
            EXPECT_TRUE(test.ok &&
                        (test.directive.empty() || test.reason.find("is missing") != std::string::npos))
                << test.name << " fails too:\n"
                << result.out;
        }
        if (test.name != c.brokenTests.front()) continue;
        std::vector<std::string> diagnostics = test.diagnostics;
        for (const KtapTest &subtest : test.subtests)
            diagnostics.insert(diagnostics.end(), subtest.diagnostics.begin(), subtest.diagnostics.end());
        if (c.wholeLine) {
            EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(), c.diagnostic), diagnostics.end())
                << joined(diagnostics);
        } else {
            EXPECT_TRUE(contains(diagnostics, c.diagnostic)) << joined(diagnostics);
        }
    }
#ifdef WLC_TEST_HAVE_EXPAT
    const wlcctltest::JunitDocument xml = junit();
    ASSERT_TRUE(xml.wellFormed) << xml.error;
    EXPECT_EQ(xml.declaredFailures, c.brokenTests.size());
    for (const wlcctltest::JunitCase &testCase : xml.cases) {
        if (testCase.className != "wlcctl.conformance") continue;
        EXPECT_EQ(testCase.result == "failure", broken(c.brokenTests, testCase.name)) << testCase.name;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(EveryRule, ConformanceQuirk, ::testing::ValuesIn(kQuirkCases),
                         [](const ::testing::TestParamInfo<QuirkCase> &info) {
                             std::string name = info.param.quirk;
                             for (char &ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// The JUnit failure's message is the diagnostic that gives the reason, not
// the first line of context; a failing subtest is one failure, as it is
// one in the KTAP counts.
TEST_F(ConformanceSim, JunitGivesTheReasonAndCountsAsTheKtapTotals) {
    start({"ccreset-needs-newline", "serial-no-line-end"});
    const ToolResult result = conformance({"--active"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    const KtapDocument ktap = readKtap(result.out);
    ASSERT_EQ(ktap.errors, std::vector<std::string>()) << result.out;
    const KtapTest *ccreset = findTest(ktap.tests, "ccreset");
    ASSERT_NE(ccreset, nullptr);
    ASSERT_FALSE(ccreset->ok) << result.out;
    std::string reason;
    for (const std::string &line : ccreset->diagnostics)
        if (line.rfind("ccreset refuses", 0) == 0) reason = line;
    ASSERT_NE(reason, "") << result.out;
    EXPECT_NE(ccreset->diagnostics.front(), reason) << "the test no longer shows context first";
#ifdef WLC_TEST_HAVE_EXPAT
    const wlcctltest::JunitDocument xml = junit();
    ASSERT_TRUE(xml.wellFormed) << xml.error;
    EXPECT_EQ(xml.declaredFailures, 2u);
    size_t failures = 0;
    for (const wlcctltest::JunitCase &testCase : xml.cases) {
        if (testCase.result != "failure") continue;
        ++failures;
        if (testCase.name == "ccreset") {
            EXPECT_EQ(testCase.message, reason);
        } else {
            EXPECT_EQ(testCase.className + " " + testCase.name,
                      "wlcctl.conformance.text-formats serial_number");
            EXPECT_EQ(
                testCase.message,
                "serial_number reads \"12345678\" with no line end; the library drops its last character");
        }
    }
    EXPECT_EQ(failures, 2u);
#endif
}

#ifdef WLC_TEST_HAVE_EXPAT
// The counts in "Testing complete. Ran 22 tests: passed: 20, failed: 2".
std::map<std::string, size_t> kunitCounts(const std::string &output) {
    std::map<std::string, size_t> counts;
    const std::string key = "Testing complete. Ran ";
    const size_t at = output.rfind(key);
    if (at == std::string::npos) return counts;
    std::istringstream line(output.substr(at + key.size(), output.find('\n', at) - at - key.size()));
    std::string word;
    line >> counts["total"] >> word;  // "tests:"
    while (line >> word) {
        size_t n = 0;
        line >> n;
        word.pop_back();  // "passed:" -> "passed"
        counts[word] = n;
        line >> std::ws;
        if (line.peek() == ',') line.get();
    }
    return counts;
}

// The leaves of kunit.py's JSON, as "CLASS NAME STATUS" lines: the form of
// the JUnit cases.
void kunitLeaves(const nlohmann::json &group, const std::string &className,
                 std::vector<std::string> *leaves) {
    for (const nlohmann::json &testCase : group["test_cases"]) {
        const std::string status = testCase["status"];
        const std::string result = status == "PASS" ? "passed" : status == "SKIP" ? "skipped" : "failure";
        leaves->push_back(className + " " + testCase["name"].get<std::string>() + " " + result);
    }
    for (const nlohmann::json &sub : group["sub_groups"])
        kunitLeaves(sub, className + "." + sub["name"].get<std::string>(), leaves);
}

// The kernel's own KTAP parser (kunit.py parse, from the kernel source)
// reads the output without an error and counts what the JUnit file and the
// Totals line count: the same test cases with the same results.
TEST_F(ConformanceSim, TheKernelsKtapParserReadsTheSameCounts) {
    if (access(WLC_KUNIT_PY, R_OK) != 0 || access(WLC_KUNIT_PYTHON3, X_OK) != 0) {
        GTEST_SKIP() << WLC_KUNIT_PY << " or " << WLC_KUNIT_PYTHON3
                     << " is missing (Debian: linux-source-6.1, python3)";
    }
    start({"ccreset-needs-newline", "serial-no-line-end"});
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "--active" : "read-only");
        const ToolResult result =
            conformance(active ? std::vector<std::string>{"--active"} : std::vector<std::string>{});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const std::string ktapPath = junitPath_ + ".ktap";
        const std::string jsonPath = junitPath_ + ".json";
        std::ofstream(ktapPath) << result.out;
        wlcctltest::RunOptions python;
        python.program = WLC_KUNIT_PYTHON3;
        python.hostProgram = true;
        const ToolResult parsed =
            runTool({WLC_KUNIT_PY, "parse", "--json=" + jsonPath, ktapPath}, 60000, python);
        std::ifstream jsonFile(jsonPath);
        const nlohmann::json tree = nlohmann::json::parse(jsonFile, nullptr, false);
        unlink(ktapPath.c_str());
        unlink(jsonPath.c_str());
        EXPECT_EQ(parsed.out.find("[ERROR]"), std::string::npos) << parsed.out;
        EXPECT_EQ(parsed.out.find("[CRASHED]"), std::string::npos) << parsed.out;
        ASSERT_FALSE(tree.is_discarded()) << parsed.out << parsed.err;

        const wlcctltest::JunitDocument xml = junit();
        ASSERT_TRUE(xml.wellFormed) << xml.error;
        std::vector<std::string> cases;
        for (const wlcctltest::JunitCase &testCase : xml.cases)
            cases.push_back(testCase.className + " " + testCase.name + " " + testCase.result);
        std::vector<std::string> leaves;
        kunitLeaves(tree, "wlcctl.conformance", &leaves);
        std::sort(cases.begin(), cases.end());
        std::sort(leaves.begin(), leaves.end());
        EXPECT_EQ(leaves, cases);

        std::map<std::string, size_t> counts = kunitCounts(parsed.out);
        EXPECT_EQ(counts["total"], xml.declaredTests) << parsed.out;
        EXPECT_EQ(counts["failed"], xml.declaredFailures) << parsed.out;
        EXPECT_EQ(counts["skipped"], xml.declaredSkipped) << parsed.out;
        EXPECT_EQ(counts["passed"], xml.declaredTests - xml.declaredFailures - xml.declaredSkipped);
        EXPECT_EQ(counts["crashed"] + counts["errors"], 0u) << parsed.out;

        // The Totals line counts the top-level tests, as kunit.py's tree has
        // them (a group is a test with subtests).
        const KtapDocument ktap = readKtap(result.out);
        size_t pass = 0, fail = 0, skip = 0;
        for (const KtapTest &test : ktap.tests) {
            if (!test.ok) {
                ++fail;
            } else if (test.directive == "SKIP") {
                ++skip;
            } else {
                ++pass;
            }
        }
        EXPECT_EQ(pass + fail + skip, tree["test_cases"].size() + tree["sub_groups"].size());
        EXPECT_EQ(ktap.trailer.back(), "Totals: pass:" + std::to_string(pass) +
                                           " fail:" + std::to_string(fail) +
                                           " xfail:0 xpass:0 skip:" + std::to_string(skip) + " error:0");
    }
}
#endif

// receive's verdict is the library's: after its own reading of the answer
// it makes the library's request on the driver and names what that
// returned, with the library's own error line.
TEST_F(ConformanceSim, ReceiveMakesTheLibrarysOwnRequestOnTheDriver) {
    struct Case {
        const char *fault;  // on every answer; "" for none
        bool receiveOk;
        const char *library;  // receive's diagnostic
    };
    const std::string returns = "the library's own request on the driver returns ";
    const Case cases[] = {
        {"", true, "WLC_OK (0)"},
        {"rxlen_excess 1006", false, "WLC_ERR_INVALID (3) (E/wlcproto: Error parsing rxlen: 1025)"},
        {"rxlen_nodigits", false, "WLC_ERR_INVALID (3) (E/wlcproto: Error parsing rxlen: 0)"},
        {"bad_length", false, "WLC_ERR_INVALID (3) (E/wlcproto: datalen incorrect 11 > 10)"},
        // The pad's error frames, relayed as they came: the library's status
        // is the pad's code, and one with code 0 is no success.
        {"error_frame 5", true, "WLC_ERR_IO (5) (E/wlcproto: Received error 05)"},
        {"error_frame 0", true, "WLC_ERR_INVALID (3) (E/wlcproto: Received error 00)"},
        // A channel that answers while wpc_ready says it cannot: the library
        // refuses, and says why.
        {"wpc_not_ready", false,
         "WLC_ERR_IO (5) (W/wlcproto: WPC not ready), where the answer read here gives WLC_OK (0): the "
         "library's result is the verdict"},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(sim_.command("clear"));
        if (*c.fault != '\0') {
            ASSERT_TRUE(sim_.command(std::string("fault ") + c.fault));
        }
        const ToolResult result = conformance({"--active"});
        const KtapDocument ktap = readKtap(result.out);
        const KtapTest *receive = findTest(ktap.tests, "receive");
        ASSERT_NE(receive, nullptr) << result.out;
        EXPECT_EQ(receive->ok, c.receiveOk) << result.out;
        EXPECT_NE(std::find(receive->diagnostics.begin(), receive->diagnostics.end(), returns + c.library),
                  receive->diagnostics.end())
            << joined(receive->diagnostics);
    }
}

// A driver whose send is done before a reset can meet it going out: what
// a reset does to such a send is not seen, and ccreset says so as a skip,
// after its flags part passed (whether txdone had already read done, or
// the reset came too late in the send, depends on the machine's pace).
TEST_F(ConformanceSim, ASendTooFastToResetLeavesTheDroppedSendUnjudged) {
    ASSERT_TRUE(sim_.start(R"({"delays": {"txdone_ms": 0, "rxdone_ms": 0}})")) << sim_.error();
    const ToolResult result = runTool({"--dev-dir", sim_.deviceDir(), "--psp-dir", sim_.powerSupplyDir(),
                                       "--batt-dir", sim_.batteryDir(), "conformance", "--active"},
                                      120000);
    const KtapDocument ktap = readKtap(result.out);
    ASSERT_EQ(ktap.errors, std::vector<std::string>()) << result.out;
    const KtapTest *ccreset = findTest(ktap.tests, "ccreset");
    ASSERT_NE(ccreset, nullptr) << result.out;
    EXPECT_TRUE(ccreset->ok) << result.out;
    EXPECT_EQ(ccreset->directive, "SKIP") << result.out;
    const std::string prefix =
        "the reset clears the done flags, but whether it drops a send going out was not seen: ";
    ASSERT_EQ(ccreset->reason.rfind(prefix, 0), 0u) << ccreset->reason;
    const std::string why = ccreset->reason.substr(prefix.size());
    const bool doneFirst =
        why.rfind("the driver finished the send ", 0) == 0 &&
        why.find(" after the txlen write, before the reset could be written") != std::string::npos;
    const bool resetLate = why.rfind("inconclusive: the reset came ", 0) == 0 &&
                           why.find(" a send takes here") != std::string::npos;
    EXPECT_TRUE(doneFirst || resetLate) << why;
    EXPECT_TRUE(contains(ccreset->diagnostics, "the reset turned ")) << result.out;
}

TEST_F(ConformanceSim, ASlowButCorrectDriverPasses) {
    start({"slow-answer"});
    ToolResult result;
    const KtapDocument ktap = runActive(&result);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    for (const KtapTest &test : ktap.tests)
        EXPECT_TRUE(test.ok && test.directive.empty()) << test.name << "\n" << result.out;
}

// A slow answer is the answer's fault, not the send's: send is judged on
// txdone, receive owns the time-out, and a test that needed an answer
// skips and says whose rule that is.
TEST_F(ConformanceSim, ASlowAnswerIsReceivesTimeoutNotSends) {
    start({"slow-answer"});
    const ToolResult result = conformance({"--active", "--timeout-ms", "1000"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    const KtapDocument ktap = readKtap(result.out);
    ASSERT_EQ(ktap.errors, std::vector<std::string>()) << result.out;
    for (const KtapTest &test : ktap.tests) {
        if (test.name == "receive") {
            EXPECT_FALSE(test.ok) << result.out;
            EXPECT_EQ(test.directive, "TIMEOUT");
            EXPECT_EQ(test.reason.rfind("rxdone did not rise in the test's time (waited ", 0), 0u)
                << test.reason;
        } else if (test.name == "fresh-answer") {
            EXPECT_EQ(test.directive, "SKIP") << result.out;
            EXPECT_NE(
                test.reason.find("; whether it rises in time is receive's rule (no answer to go stale)"),
                std::string::npos)
                << test.reason;
        } else {
            EXPECT_TRUE(test.ok && test.directive.empty()) << test.name << "\n" << result.out;
        }
    }
    const KtapTest *send = findTest(ktap.tests, "send");
    ASSERT_NE(send, nullptr);
    ASSERT_EQ(send->diagnostics.size(), 1u) << result.out;
    EXPECT_EQ(send->diagnostics[0].rfind("txdone rose and woke the waiter ", 0), 0u) << send->diagnostics[0];
}

// Several broken rules in one driver: every test that can still judge its
// own rule, reading round what an earlier test rejected, does so and says
// so; each broken rule is named in the one run.
struct CombinedCase {
    std::vector<std::string> quirks;
    std::vector<std::string> brokenTests;
    const char *test;  // a test that judged its rule with a tolerant reading
    const char *note;  // the note that says so
};

TEST_F(ConformanceSim, OneRunNamesEveryBrokenRule) {
    const CombinedCase cases[] = {
        {{"flag-text", "rxlen-hex", "no-ebusy"},
         {"flag-text", "receive", "busy"},
         "send",
         "reads 'Y' as done and 'N' as not done, which flag-text rejected"},
        {{"no-notify", "stale-rxdone"},
         {"send", "receive", "fresh-answer"},
         "fresh-answer",
         "txdone read done before a wake came; taken as risen (whether it wakes is send's rule)"},
        {{"plain-file-poll", "txlen-needs-newline"},
         {"flag-pollable", "send"},
         "receive",
         "writes txlen with a line end, which send found it needs"},
        // The dropped send is judged on Y/N flags and a txlen with a line end.
        {{"flag-text", "txlen-needs-newline", "reset-keeps-send"},
         {"flag-text", "send", "ccreset"},
         "ccreset",
         "writes txlen with a line end, which send found it needs"},
        // Eight rules at once: every test but attributes and flag-pollable fails.
        {{"flag-text", "spurious-wakes", "serial-no-line-end", "txlen-needs-newline", "rxlen-hex",
          "stale-rxdone", "reset-keeps-rxdone", "no-ebusy"},
         {"flag-text", "flag-poll-quiet", "text-formats", "send", "receive", "fresh-answer", "ccreset",
          "busy"},
         "busy",
         "writes txlen with a line end, which send found it needs"},
    };
    for (const CombinedCase &c : cases) {
        SCOPED_TRACE(joined(c.quirks));
        wlctest::SimHarness sim;
        std::vector<std::string> args;
        for (const std::string &quirk : c.quirks) {
            args.push_back("--quirk");
            args.push_back(quirk);
        }
        ASSERT_TRUE(sim.start(kScenario, args)) << sim.error();
        const ToolResult result = runTool({"--dev-dir", sim.deviceDir(), "--psp-dir", sim.powerSupplyDir(),
                                           "--batt-dir", sim.batteryDir(), "conformance", "--active"},
                                          120000);
        EXPECT_EQ(result.exitCode, 1) << result.out;
        const KtapDocument ktap = readKtap(result.out);
        ASSERT_EQ(ktap.errors, std::vector<std::string>()) << result.out;
        for (const KtapTest &test : ktap.tests) {
            const bool fails = broken(c.brokenTests, test.name);
            EXPECT_EQ(test.ok, !fails) << test.name << "\n" << result.out;
            EXPECT_EQ(test.directive, "") << test.name << "\n" << result.out;
        }
        const KtapTest *tolerant = findTest(ktap.tests, c.test);
        ASSERT_NE(tolerant, nullptr);
        EXPECT_NE(std::find(tolerant->diagnostics.begin(), tolerant->diagnostics.end(), c.note),
                  tolerant->diagnostics.end())
            << joined(tolerant->diagnostics);
    }
}

// Every test of a run that was stopped after @p done tests, in the KTAP and
// in the JUnit file, whole: the one it stopped in says so, each one after
// it is not run (@p why); the Totals line counts them as failures.
void expectWholeReports(const std::string &out, const std::string &junitPath, size_t done,
                        const std::string &stopped, const std::string &why) {
    const KtapDocument ktap = readKtap(out);
    EXPECT_EQ(ktap.errors, std::vector<std::string>()) << out;
    std::vector<std::string> names;
    for (const KtapTest &test : ktap.tests)
        names.push_back(test.name);
    EXPECT_EQ(names, kTestNames) << out;
    for (size_t i = done; i < ktap.tests.size(); ++i) {
        const KtapTest &test = ktap.tests[i];
        EXPECT_FALSE(test.ok) << test.name;
        // The put-back's lines come just before the first of them.
        const std::string &expected = i == done && !stopped.empty() ? stopped : why;
        EXPECT_TRUE(std::any_of(test.diagnostics.begin(), test.diagnostics.end(),
                                [&](const std::string &line) { return line.rfind(expected, 0) == 0; }))
            << test.name << ": " << joined(test.diagnostics);
    }
    if (!ktap.trailer.empty()) {
        EXPECT_EQ(ktap.trailer.back(), "Totals: pass:" + std::to_string(done) +
                                           " fail:" + std::to_string(kTestNames.size() - done) +
                                           " xfail:0 xpass:0 skip:0 error:0");
    }
#ifdef WLC_TEST_HAVE_EXPAT
    std::ifstream in(junitPath);
    std::stringstream text;
    text << in.rdbuf();
    const wlcctltest::JunitDocument xml = wlcctltest::readJunit(text.str());
    ASSERT_TRUE(xml.wellFormed) << xml.error << "\n" << text.str();
    EXPECT_EQ(xml.declaredFailures, kTestNames.size() - done);
    for (size_t i = done; i < kTestNames.size(); ++i) {
        const auto testCase = std::find_if(xml.cases.begin(), xml.cases.end(), [&](const auto &c) {
            return c.className == "wlcctl.conformance" && c.name == kTestNames[i];
        });
        ASSERT_NE(testCase, xml.cases.end()) << kTestNames[i] << "\n" << text.str();
        EXPECT_EQ(testCase->result, "failure") << testCase->name;
        const std::string &expected = i == done && !stopped.empty() ? stopped : why;
        EXPECT_EQ(testCase->message.rfind(expected, 0), 0u) << testCase->message;
    }
#else
    (void)junitPath;
#endif
}

// SIGINT or SIGTERM at a defined point of --active (the simulator has seen
// that write): the test's process is stopped, the channel reset and stream
// written back, and wlcctl ends by the signal, its reports whole.
TEST_F(ConformanceSim, AStopSignalPutsTheDriverBackFirst) {
    struct Point {
        int previous;  // the number of the test before
        const char *during;
    };
    // send, receive and fresh-answer, once each has written txlen: each
    // then waits 250 ms for its answer.
    const Point points[] = {{5, "send"}, {6, "receive"}, {7, "fresh-answer"}};
    start();
    for (const Point &point : points) {
        for (const int signal : {SIGINT, SIGTERM}) {
            const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
            SCOPED_TRACE(name + " during " + point.during);
            ASSERT_TRUE(sim_.command("setraw stream 31"));  // "1"
            ToolProcess run(conformanceArgs({"--active"}));
            const std::string done = std::to_string(point.previous) + " ";
            std::string line;
            std::string seen;
            while (line.rfind("ok " + done, 0) != 0 && line.rfind("not ok " + done, 0) != 0) {
                ASSERT_TRUE(run.readLine(&line, 20000)) << "no result of test " << point.previous;
                seen += line + "\n";
            }
            // The process that runs now is the next test's: the previous
            // one was reaped before its result was written.
            const pid_t test = childOf(run.pid());
            ASSERT_NE(test, 0);
            ASSERT_TRUE(awaitWrite("txlen", test));
            const size_t signalled = sim_.traceMark();
            run.sendSignal(signal);
            const ToolResult result = run.wait(30000);
            EXPECT_EQ(result.signal, signal) << result.out << result.err;
            const std::string stopped = "stopped by " + name + " during " + point.during;
            EXPECT_EQ(result.err,
                      "wlcctl: conformance " + stopped + "; channel reset; stream written back to \"1\"\n");
            const std::string putBack =
                "# " + stopped + ": channel reset\n# " + stopped + ": stream written back to \"1\"\n";
            EXPECT_NE(result.out.find(putBack), std::string::npos) << result.out;
            expectDriverPutBack(signalled);
            expectWholeReports(seen + result.out, junitPath_, static_cast<size_t>(point.previous),
                               "stopped by " + name + " after ", "not run: stopped by " + name);
        }
    }
}

// With -J the one document is printed for a stopped run as well: every
// test in it, the one the signal stopped and each after it failed with the
// reason, and exit_code the signal's status.
TEST_F(ConformanceSim, AStopSignalStillPrintsTheWholeJsonDocument) {
    start();
    ASSERT_TRUE(sim_.command("setraw stream 31"));
    const size_t mark = sim_.traceMark();
    ToolProcess run(conformanceArgs({"-J", "--active"}));
    // send is the first test that writes txlen.
    bool sending = false;
    for (int waited = 0; waited < 20000 && !sending; waited += 2) {
        sending = !sim_.traceEvents("write", "txlen", mark).empty();
        if (!sending) usleep(2000);
    }
    ASSERT_TRUE(sending) << "send never wrote txlen";
    run.sendSignal(SIGTERM);
    const ToolResult result = run.wait(30000);
    EXPECT_EQ(result.signal, SIGTERM) << result.out << result.err;
    EXPECT_EQ(
        result.err,
        "wlcctl: conformance stopped by SIGTERM during send; channel reset; stream written back to \"1\"\n");
    const nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << result.out;
    EXPECT_EQ(document["exit_code"], 128 + SIGTERM);
    ASSERT_EQ(document["tests"].size(), kTestNames.size()) << result.out;
    const size_t send = 5;
    for (size_t i = 0; i < kTestNames.size(); ++i) {
        const nlohmann::json &test = document["tests"][i];
        SCOPED_TRACE(kTestNames[i]);
        EXPECT_EQ(test["name"], kTestNames[i]);
        if (i < send) {
            EXPECT_EQ(test["result"], "ok") << test.dump();
        } else {
            EXPECT_EQ(test["result"], "fail") << test.dump();
            const std::string failure = test.value("failure", "");
            const std::string expected =
                i == send ? "stopped by SIGTERM after " : "not run: stopped by SIGTERM";
            EXPECT_EQ(failure.rfind(expected, 0), 0u) << failure;
        }
    }
    EXPECT_EQ(document["totals"]["ok"], send);
    EXPECT_EQ(document["totals"]["fail"], kTestNames.size() - send);
    expectDriverPutBack(mark);
}

// A reader that has seen enough (`| head`): the next KTAP line cannot be
// written, the tests stop, and the driver is still put back before SIGPIPE
// ends wlcctl.
TEST_F(ConformanceSim, AReaderThatGoesAwayLeavesTheDriverPutBack) {
    start();
    ASSERT_TRUE(sim_.command("setraw stream 31"));
    ToolProcess run(conformanceArgs({"--active"}));
    std::string line;
    while (line.rfind("ok 6 send", 0) != 0)
        ASSERT_TRUE(run.readLine(&line, 20000)) << "no result of send";
    const size_t mark = sim_.traceMark();
    run.closeOutput();
    const ToolResult result = run.wait(30000);
    EXPECT_EQ(result.signal, SIGPIPE) << result.err;
    EXPECT_EQ(result.err, "");
    expectDriverPutBack(mark);
#ifdef WLC_TEST_HAVE_EXPAT
    // The JUnit file is whole: the tests that ran before the output was
    // lost passed, every one after them was not run.
    const wlcctltest::JunitDocument xml = junit();
    ASSERT_TRUE(xml.wellFormed) << xml.error;
    std::vector<std::string> names;
    size_t passed = 0;
    for (const wlcctltest::JunitCase &testCase : xml.cases) {
        if (testCase.className != "wlcctl.conformance") continue;
        names.push_back(testCase.name);
        if (testCase.result == "passed" && passed + 1 == names.size()) {
            ++passed;
            continue;
        }
        EXPECT_EQ(testCase.result, "failure") << testCase.name;
        EXPECT_EQ(testCase.message, "not run: the output could not be written") << testCase.name;
    }
    // text-formats is a group: its cases are its subtests'.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), kTestNames.back());
    EXPECT_GE(passed, 5u);
    EXPECT_LT(passed, names.size());
    EXPECT_EQ(xml.declaredFailures, names.size() - passed);
#endif
}

// stuck_fs mounted on a fresh directory, unmounted and reaped at the end.
class StuckDriver {
public:
    StuckDriver() {
        char pattern[] = "/tmp/wlcctl-stuck-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        pid_ = fork();
        if (pid_ == 0) {
            // libfuse's fuse_main() leaves an allocation of its own at exit.
            const char *asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
            execl(STUCK_FS_BINARY, STUCK_FS_BINARY, dir_.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~StuckDriver() {
        release();
        if (pid_ > 0) {
            // Lazily: a process that has not yet left the file system must
            // not keep the mount (and this test) waiting.
            const pid_t unmount = fork();
            if (unmount == 0) {
                execlp("fusermount3", "fusermount3", "-u", "-z", dir_.c_str(), static_cast<char *>(nullptr));
                _exit(127);
            }
            waitpid(unmount, nullptr, 0);
            int waited = 0;
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (waited == 10000) kill(pid_, SIGKILL);
                usleep(5000);
                waited += 5;
            }
        }
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    StuckDriver(const StuckDriver &) = delete;
    StuckDriver &operator=(const StuckDriver &) = delete;

    // Mounted: its files are there (false after 10 s without).
    bool mounted() const {
        for (int waited = 0; waited < 10000 && pid_ > 0; waited += 5) {
            if (access((dir_ + "/txdone").c_str(), F_OK) == 0) return true;
            usleep(5000);
        }
        return false;
    }
    // Lets the blocked read of rxlen answer.
    void release() const {
        const int fd = open((dir_ + "/release").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        if (write(fd, "1", 1) != 1) ADD_FAILURE() << "release refused";
        close(fd);
    }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// A test's process stuck inside the driver for good: SIGKILL cannot end it
// (state D), so it is named, and it does not keep the device lock from the
// next wlcctl.
TEST(ConformanceStuck, AProcessThatCannotBeKilledIsNamedAndHoldsNoLock) {
    if (std::string(STUCK_FS_BINARY).empty()) GTEST_SKIP() << "a cross build has no stuck_fs of its own";
    StuckDriver driver;
    ASSERT_TRUE(driver.mounted()) << STUCK_FS_BINARY << " did not mount";
    const ToolResult result =
        runTool({"--dev-dir", driver.dir(), "conformance", "--active", "--timeout-ms", "300"}, 60000);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const KtapDocument ktap = readKtap(result.out);
    const KtapTest *attributes = findTest(ktap.tests, "attributes");
    ASSERT_NE(attributes, nullptr) << result.out;
    EXPECT_EQ(attributes->directive, "TIMEOUT");
    pid_t stuck = 0;
    const std::string named = "the test's process ";
    for (const std::string &line : attributes->diagnostics) {
        if (line.rfind(named, 0) != 0) continue;
        stuck = static_cast<pid_t>(std::atoi(line.c_str() + named.size()));
        EXPECT_EQ(line,
                  named + std::to_string(stuck) +
                      " could not be killed: it is stuck in the kernel (state D in request_wait_answer) "
                      "in an attribute access of the driver, and stays until the driver returns; it "
                      "holds no lock");
    }
    ASSERT_NE(stuck, 0) << result.out;
    // Still stuck, now that wlcctl has ended: and yet the device is free.
    std::ifstream stat("/proc/" + std::to_string(stuck) + "/stat");
    std::string line;
    std::getline(stat, line);
    ASSERT_NE(line.rfind(')'), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.rfind(')') + 2, 1), "D");
    const int lock = open(driver.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the stuck process keeps the device locked";
    close(lock);
    // Once the driver answers, the process goes (a zombie holds nothing).
    driver.release();
    for (int waited = 0; waited < 10000; waited += 5) {
        std::ifstream now("/proc/" + std::to_string(stuck) + "/stat");
        std::string state;
        if (!std::getline(now, state) || state.rfind(')') == std::string::npos ||
            state.substr(state.rfind(')') + 2, 1) == "Z") {
            break;
        }
        usleep(5000);
    }
}

TEST_F(ConformanceSim, TheActiveTestsTakeTheDeviceLock) {
    start();
    const int fd = open(sim_.deviceDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const size_t mark = sim_.traceMark();
    const ToolResult result = conformance({"--active", "--wait-lock", "0"});
    close(fd);
    EXPECT_EQ(result.exitCode, 75) << result.out << result.err;
    EXPECT_NE(result.err.find("is in use by another wlcctl"), std::string::npos) << result.err;
    EXPECT_EQ(sim_.traceEvents("write", "", mark).size(), 0u);
}

}  // namespace
