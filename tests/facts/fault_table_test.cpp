// The fault list that `wlcsim --list-faults` prints is the one the control
// command parses: every listed fault can be set with its arguments and
// cleared by its name.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults.h"

namespace {

bool anyAttribute(const std::string &, void *) { return true; }

// The command words for a fault: its required arguments filled in, the
// optional ones left out.
std::vector<std::string> commandFor(const wlcsim::FaultSpec &entry) {
    std::vector<std::string> words{entry.name};
    const std::string args = entry.args;
    if (args.rfind("ATTR", 0) == 0) words.push_back("txlen");
    if (args.rfind("CODE", 0) == 0) words.push_back("5");
    return words;
}

TEST(FaultTable, EveryListedFaultIsSetAndCleared) {
    ASSERT_FALSE(wlcsim::faultSpecs().empty());
    for (const wlcsim::FaultSpec &entry : wlcsim::faultSpecs()) {
        SCOPED_TRACE(entry.name);
        wlcsim::Faults faults;
        const std::vector<std::string> words = commandFor(entry);
        EXPECT_EQ(wlcsim::setFault(faults, words, anyAttribute, nullptr), "");
        EXPECT_FALSE(faults.describe().empty());

        EXPECT_EQ(wlcsim::clearFault(faults, {entry.name}), "");
        EXPECT_TRUE(faults.describe().empty());
    }
}

TEST(FaultTable, NamesAreUniqueAndUnknownOnesRefused) {
    std::vector<std::string> seen;
    for (const wlcsim::FaultSpec &entry : wlcsim::faultSpecs()) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), entry.name), 0) << entry.name;
        seen.emplace_back(entry.name);
    }
    wlcsim::Faults faults;
    EXPECT_EQ(wlcsim::setFault(faults, {"no_such_fault"}, anyAttribute, nullptr),
              "unknown fault 'no_such_fault'");
}

}  // namespace
