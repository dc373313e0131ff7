// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Reads JUnit XML with expat (a real XML parser, so that bad escaping or
// structure fails) into the test cases that CI dashboards show.

#include <string>
#include <vector>

namespace wlcctltest {

struct JunitCase {
    std::string className;
    std::string name;
    std::string result;   // "passed", "failure", "skipped"
    std::string message;  // of the failure or the skip
};

struct JunitDocument {
    bool wellFormed = false;
    std::string error;
    size_t declaredTests = 0;  // <testsuite tests=...>
    size_t declaredFailures = 0;
    size_t declaredSkipped = 0;
    std::vector<JunitCase> cases;
};

JunitDocument readJunit(const std::string &xml);

}  // namespace wlcctltest
