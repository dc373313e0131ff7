// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The result of one conformance test, as the writers (KTAP, JUnit, JSON)
// show it and as a test's process hands it back to the runner.
#pragma once

#include <string>
#include <vector>

#include "output/json.h"

namespace wlcctl::conformance {

enum class Outcome { kOk, kFail, kSkip, kTimeout };

struct TestResult {
    std::string name;
    Outcome outcome = Outcome::kOk;
    std::string reason;                    // the skip's or the timeout's reason
    std::vector<std::string> diagnostics;  // what was read and what was expected
    // The diagnostic that gives the reason of a failure or a timeout (the
    // first fail()); the others say what was seen around it.
    std::string failure;
    std::vector<TestResult> subtests;
    Json facts = Json::object();  // measurements later tests use
    double seconds = 0;           // how long the test ran

    void fail(const std::string &diagnostic) {
        outcome = Outcome::kFail;
        diagnostics.push_back(diagnostic);
        if (failure.empty()) failure = diagnostic;
    }
    void note(const std::string &diagnostic) { diagnostics.push_back(diagnostic); }
    void warn(const std::string &diagnostic) { diagnostics.push_back("warning: " + diagnostic); }
    void skip(const std::string &why) {
        outcome = Outcome::kSkip;
        reason = why;
    }
    void timeOut(const std::string &why) {
        outcome = Outcome::kTimeout;
        reason = why;
    }
    bool ok() const { return outcome == Outcome::kOk; }
};

TestResult skipped(const std::string &name, const std::string &why);

// "ok", "fail", "skip", "timeout".
const char *outcomeName(Outcome outcome);

Json toJson(const TestResult &result);
// Throws nlohmann's exception on a document that toJson() did not write.
TestResult fromJson(const Json &document);

}  // namespace wlcctl::conformance
