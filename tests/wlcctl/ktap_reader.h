// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// A strict reader of KTAP version 1, as kselftest and KUnit print it: the
// version line, the plan, results numbered from 1 with an optional
// "# SKIP" or "# TIMEOUT" directive, "# " diagnostic lines, and subtests
// indented by four spaces with their own version line and plan, before the
// result line of their parent. It checks the form and gives the tree.

#include <string>
#include <vector>

namespace wlcctltest {

struct KtapTest {
    size_t number = 0;
    std::string name;
    bool ok = false;
    std::string directive;                 // "", "SKIP", "TIMEOUT"
    std::string reason;                    // what follows the directive
    std::vector<std::string> diagnostics;  // the "# " lines just before the result
    std::vector<KtapTest> subtests;
};

struct KtapDocument {
    std::vector<std::string> header;  // diagnostic lines before the plan
    std::vector<KtapTest> tests;
    std::vector<std::string> trailer;  // diagnostic lines after the last result
    std::vector<std::string> errors;   // every departure from the form
};

KtapDocument readKtap(const std::string &text);

// The test called @p name, or nullptr.
const KtapTest *findTest(const std::vector<KtapTest> &tests, const std::string &name);

}  // namespace wlcctltest
