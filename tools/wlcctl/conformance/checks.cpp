#include "checks.h"

namespace wlcctl::conformance {

bool CheckContext::passed(const std::string &name) const {
    const auto found = earlier.find(name);
    return found != earlier.end() && found->second.ok();
}

bool CheckContext::skipUnless(const std::vector<std::string> &tests,
                              const std::vector<std::string> &attributes, TestResult *result) const {
    for (const std::string &attribute : attributes) {
        if (!exists(path(attribute))) {
            result->skip("needs " + attribute + ", which is missing (see attributes)");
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
