// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "checks.h"

namespace wlcctl::conformance {

// Decides from the results of earlier tests whether a later one can run, and lists the tests in
// their order. passed() and fact() look into earlier and take a test without a result as not
// passed, or its fact as false. reading() turns such facts into tolerances, which skipActive()
// notes when it lets a test go ahead. The order in checkTable() thus matters: flag-text,
// flag-pollable and send must run before the tests that rely on their facts.
bool CheckContext::passed(const std::string &name) const {
    const auto found = earlier.find(name);
    return found != earlier.end() && found->second.ok();
}

bool CheckContext::skipUnless(const std::vector<std::string> &tests,
                              const std::vector<std::string> &attributes, TestResult *result) const {
    // Attributes come before tests, so that a missing file is named as the reason rather than a
    // test that failed because of it.
    for (const std::string &attribute : attributes) {
        const int error = reachError(path(attribute));
        if (error != 0) {
            result->skip("needs " + attribute + ", which " + unreachable(error) + " (see attributes)");
            return true;
        }
    }
    for (const std::string &test : tests) {
        if (!passed(test)) {
            result->skip("needs " + test + " to pass");
            return true;
        }
    }
    return false;
}

namespace {

bool fact(const std::map<std::string, TestResult> &earlier, const std::string &test, const char *name) {
    const auto found = earlier.find(test);
    return found != earlier.end() && found->second.facts.value(name, false);
}

}  // namespace

Reading CheckContext::reading() const {
    Reading reading;
    reading.yesNoFlags = !passed("flag-text") && fact(earlier, "flag-text", "yes_no");
    reading.pollByValue = fact(earlier, "flag-pollable", "poll_silent");
    reading.txlenLineEnd = fact(earlier, "send", "txlen_line_end");
    return reading;
}

bool CheckContext::skipActive(const std::vector<std::string> &attributes, bool afterSend,
                              TestResult *result) const {
    if (skipUnless({}, attributes, result)) return true;
    const auto flagText = earlier.find("flag-text");
    const Reading tolerant = reading();
    // Only a failed flag-text stops the test here, and not when the flags read Y/N, which
    // Reading::done() understands.
    if (flagText != earlier.end() && flagText->second.outcome == Outcome::kFail && !tolerant.yesNoFlags) {
        result->skip("needs flag-text to pass: the done flags read as neither done nor not done");
        return true;
    }
    // Asks for the fact and not for a pass: a send that failed on another rule but saw txdone rise
    // still lets the later tests run.
    if (afterSend && !fact(earlier, "send", "txdone_rose")) {
        const auto send = earlier.find("send");
        result->skip(send != earlier.end() && send->second.outcome == Outcome::kSkip
                         ? "needs send, which was skipped: " + send->second.reason
                         : "needs send to pass: no txdone rose after a send");
        return true;
    }
    // Notes are added only once no skip is possible, so a skipped test does not claim a tolerance
    // it never used.
    if (tolerant.yesNoFlags) result->note("reads 'Y' as done and 'N' as not done, which flag-text rejected");
    if (tolerant.pollByValue) {
        result->note(
            "waits by reading the done flags' values, since poll reports nothing on them "
            "(flag-pollable)");
    }
    if (tolerant.txlenLineEnd) result->note("writes txlen with a line end, which send found it needs");
    return false;
}

const std::vector<CheckSpec> &checkTable() {
    static const std::vector<CheckSpec> table = {
        {"attributes", false, checkAttributes},
        {"flag-text", false, checkFlagText},
        {"flag-pollable", false, checkFlagPollable},
        {"flag-poll-quiet", false, checkFlagPollQuiet},
        {"text-formats", false, checkTextFormats},
        {"send", true, checkSend},
        {"receive", true, checkReceive},
        {"fresh-answer", true, checkFreshAnswer},
        {"ccreset", true, checkCcreset},
        {"busy", true, checkBusy},
    };
    return table;
}

}  // namespace wlcctl::conformance
