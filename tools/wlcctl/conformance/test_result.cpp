// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "test_result.h"

namespace wlcctl::conformance {

// Carries test results through JSON and back, so that a result can leave one process and be
// rebuilt in another. toJson() and fromJson() mirror each other: the keys that are always written
// are read with at(), which throws when one is missing, while subtests, facts and failure are
// written only when not empty and looked up with contains(). Both recurse through the subtests.
// Outcomes travel as the words of outcomeName(), which also serves the way back.
TestResult skipped(const std::string &name, const std::string &why) {
    TestResult result;
    result.name = name;
    result.skip(why);
    return result;
}

const char *outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::kOk: return "ok";
    case Outcome::kFail: return "fail";
    case Outcome::kSkip: return "skip";
    case Outcome::kTimeout: return "timeout";
    }
    // Reached only with a value outside the enum, since the switch returns for each enumerator.
    return "fail";
}

namespace {

// Compares with outcomeName() for each listed outcome, so a new enumerator must be added to this
// list too, or it would read back as kFail like an unknown word.
Outcome outcomeFromName(const std::string &name) {
    for (Outcome outcome : {Outcome::kOk, Outcome::kFail, Outcome::kSkip, Outcome::kTimeout}) {
        if (name == outcomeName(outcome)) return outcome;
    }
    return Outcome::kFail;
}

}  // namespace

Json toJson(const TestResult &result) {
    Json document = {{"name", result.name},
                     {"result", outcomeName(result.outcome)},
                     {"reason", result.reason},
                     {"seconds", result.seconds},
                     {"diagnostics", result.diagnostics}};
    if (!result.subtests.empty()) {
        Json subtests = Json::array();
        for (const TestResult &subtest : result.subtests)
            subtests.push_back(toJson(subtest));
        document["subtests"] = subtests;
    }
    if (!result.facts.empty()) document["facts"] = result.facts;
    if (!result.failure.empty()) document["failure"] = result.failure;
    return document;
}

TestResult fromJson(const Json &document) {
    TestResult result;
    result.name = document.at("name").get<std::string>();
    result.outcome = outcomeFromName(document.at("result").get<std::string>());
    result.reason = document.at("reason").get<std::string>();
    result.seconds = document.at("seconds").get<double>();
    result.diagnostics = document.at("diagnostics").get<std::vector<std::string>>();
    if (document.contains("subtests")) {
        for (const Json &subtest : document.at("subtests"))
            result.subtests.push_back(fromJson(subtest));
    }
    if (document.contains("facts")) result.facts = document.at("facts");
    if (document.contains("failure")) result.failure = document.at("failure").get<std::string>();
    return result;
}

}  // namespace wlcctl::conformance
