// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The forms the results are written in: KTAP version 1 on stdout (as
// kselftest prints it), JUnit XML for --junit and one JSON document for -J.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "output/json.h"
#include "test_result.h"

namespace wlcctl::conformance {

// KTAP, one test at a time, as the tests end. Every text is written as one
// printable line (printableLine()), whatever it holds.
class KtapWriter {
public:
    explicit KtapWriter(std::ostream &out) : out_(out) {}
    // The header, @p comments as diagnostic lines, and the plan.
    void begin(size_t plan, const std::vector<std::string> &comments);
    // Test @p number (from 1), its subtests first, its diagnostics, its line.
    void write(size_t number, const TestResult &result);
    // A diagnostic line after the tests.
    void comment(const std::string &text);

private:
    void writeResult(size_t number, const TestResult &result, const std::string &indent);
    std::ostream &out_;
};

// "ok 3 name # SKIP reason", "not ok 2 name # TIMEOUT after 5000 ms".
std::string ktapResultLine(size_t number, const TestResult &result);

// The whole run as JUnit XML, counted as a KTAP parser counts: a test with
// subtests is its subtests (classname "SUITE.TEST"), every other test one
// case; a failing subtest is one failure.
std::string junitXml(const std::vector<TestResult> &results, const std::string &suiteName);

// Text for XML character data and attribute values.
std::string xmlEscaped(const std::string &text);

// How many tests ended in each way, and the exit code that follows:
// 0 nothing failed, 1 a test failed or timed out, 4 every test skipped.
struct Totals {
    size_t ok = 0;
    size_t failed = 0;
    size_t skipped = 0;
    size_t timedOut = 0;
    int exitCode() const;
};
Totals countResults(const std::vector<TestResult> &results);

// The closing diagnostic as kselftest prints it (without the "# "):
// "Totals: pass:8 fail:2 xfail:0 xpass:0 skip:0 error:0"; a timeout counts
// as a failure (its line is "not ok"), and nothing here is expected to
// fail or is an error of the harness.
std::string totalsLine(const Totals &totals);

}  // namespace wlcctl::conformance
