// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The fault list that `wlcsim --list-faults` prints is the one the control
// command parses: every listed fault can be set with its arguments, shows in
// the state in the command form that sets it, and is cleared by its name;
// each takes exactly the arguments its listing names.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults.h"

namespace {

// "txlen" and "stream" are attributes, nothing else is.
bool twoAttributes(const std::string &name, void *) { return name == "txlen" || name == "stream"; }

// Splits on runs of spaces, so leading, trailing and doubled spaces give no empty words, and an
// empty line gives an empty list. Callers rely on both: a command ending in a space has no extra
// argument, and clearing with "" passes no words at all.
std::vector<std::string> wordsOf(const std::string &line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while ((pos = line.find_first_not_of(' ', pos)) != std::string::npos) {
        const size_t end = line.find(' ', pos);
        // For the last word end is npos, so the count is far larger than what is left; substr cuts
        // it at the end of the line.
        words.push_back(line.substr(pos, end - pos));
        // Moving to line.size() after the last word makes the next search return npos, which ends
        // the loop.
        pos = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// Returns what setFault answers: "" when the fault was set, otherwise the error text. The null
// pointer is the context twoAttributes ignores.
std::string set(wlcsim::Faults &faults, const std::string &command) {
    return wlcsim::setFault(faults, wordsOf(command), twoAttributes, nullptr);
}

// The command for a fault: its required arguments filled in, the optional
// ones left out.
std::string commandFor(const wlcsim::FaultEntry &entry) {
    std::string command = entry.name;
    const std::string args = entry.args;
    // rfind with position 0 tests for a prefix, so "ATTR" and "ATTR [ERRNO]" both get txlen, while
    // a form that starts with a bracket, such as "[N]", adds nothing.
    if (args.rfind("ATTR", 0) == 0) command += " txlen";
    if (args.rfind("CODE", 0) == 0) command += " 5";
    return command;
}

TEST(FaultTable, EveryListedFaultIsSetShownAndCleared) {
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(wlcsim::faultTable().empty());
    for (const wlcsim::FaultEntry &entry : wlcsim::faultTable()) {
        for (const std::string limit : {"", "once "}) {
            // Attribute faults are tried only without a limit: the command refuses a number of
            // uses for them, as the "times 2 missing txlen" case further down expects.
            if (!limit.empty() && entry.takes == wlcsim::FaultArgs::kAttribute) continue;
            const std::string command = limit + commandFor(entry);
            SCOPED_TRACE(command);
            wlcsim::Faults faults;
            ASSERT_EQ(set(faults, command), "");
            const std::vector<std::string> shown = faults.describe();
            // Must be fatal, because shown[0] is read next.
            ASSERT_EQ(shown.size(), 1u);
            // The name is the first word, or the second behind a limit: "once bad_crc" has "once"
            // at 0 and "bad_crc" at 1.
            EXPECT_EQ(wordsOf(shown[0])[limit.empty() ? 0 : 1], entry.name);

            // What the state shows sets the same fault again.
            wlcsim::Faults again;
            // The shown line may say more than the command did, since defaults are written out:
            // "refuse txlen" shows as "refuse txlen EIO". Setting that line must give the same
            // line again.
            EXPECT_EQ(set(again, shown[0]), "");
            EXPECT_EQ(again.describe(), shown);

            // The bare name is enough, without the attribute or the "once" the fault was set with.
            EXPECT_EQ(wlcsim::clearFault(faults, {entry.name}), "");
            EXPECT_TRUE(faults.describe().empty());
            // The use counts are checked separately from describe(), so that a count left behind
            // by a cleared "once" fault does not go unnoticed.
            EXPECT_TRUE(faults.usesLeft.empty());
        }
    }
}

// What each form of listed arguments promises, tried on every fault that
// lists it; a form this test does not know fails it.
TEST(FaultTable, EachFaultTakesTheArgumentsItLists) {
    for (const wlcsim::FaultEntry &entry : wlcsim::faultTable()) {
        const std::string name = entry.name, args = entry.args;
        SCOPED_TRACE(name + " " + args);
        // Each call starts from a fresh Faults, so no answer depends on an earlier one. With ""
        // the command is the name and a space, which wordsOf drops.
        auto result = [&](const std::string &arguments) {
            wlcsim::Faults faults;
            return set(faults, name + " " + arguments);
        };
        if (args.empty()) {
            EXPECT_EQ(result(""), "");
            EXPECT_EQ(result("1"), name + " takes no argument");
        } else if (args == "[N]" || args == "[TYPE]") {
            EXPECT_EQ(result(""), "");
            // 1 has to be within the range of every fault listing "[N]" or "[TYPE]"; a new one
            // with a higher minimum would fail here.
            EXPECT_EQ(result("1"), "");
            EXPECT_EQ(result("x"), "bad number 'x' for " + name);
            EXPECT_EQ(result("1 1"), "too many arguments for " + name);
        } else if (args == "CODE") {
            EXPECT_EQ(result(""), "usage: " + name + " CODE");
            EXPECT_EQ(result("1"), "");
            EXPECT_EQ(result("x"), "bad number 'x' for " + name);
            // A required argument answers with the usage line both when missing and when followed
            // by another, unlike the optional number above, which answers "too many arguments".
            EXPECT_EQ(result("1 1"), "usage: " + name + " CODE");
        } else if (args == "ATTR" || args == "ATTR [ERRNO]") {
            const bool takesErrno = args == "ATTR [ERRNO]";
            EXPECT_EQ(result(""), "usage: " + name + " " + args);
            EXPECT_EQ(result("txlen"), "");
            EXPECT_EQ(result("nope"), "unknown attribute 'nope'");
            // The same words are right or one too many depending on the listing: without "[ERRNO]"
            // the fault stops at the attribute.
            EXPECT_EQ(result("txlen EBUSY"), takesErrno ? "" : "usage: " + name + " " + args);
            EXPECT_EQ(result("txlen EBUSY 1"), "usage: " + name + " " + args);
        } else {
            ADD_FAILURE() << "a form of arguments this test does not know";
        }
    }
}

TEST(FaultTable, NamesAreUniqueAndUnknownOnesRefused) {
    std::vector<std::string> seen;
    for (const wlcsim::FaultEntry &entry : wlcsim::faultTable()) {
        // Counted before the name is added, so the second entry of a duplicate pair fails.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), entry.name), 0) << entry.name;
        seen.emplace_back(entry.name);
    }
    wlcsim::Faults faults;
    EXPECT_EQ(wlcsim::setFault(faults, {"no_such_fault"}, twoAttributes, nullptr),
              "unknown fault 'no_such_fault'");
}

// Numbers and their limits, error numbers, limited uses: the command's words
// and what it answers, with the state it leaves ('|' between its lines).
TEST(FaultCommand, WordsGiveTheseAnswersAndState) {
    // An empty error means the command is accepted. The state shows values as describe() writes
    // them: 16 comes back as EBUSY and 0x10 as 16, while 4095 stays a number. Only one limit is
    // taken, so in "once once bad_crc" the second "once" is looked up as a fault.
    struct Case {
        const char *command;
        const char *error;
        const char *state;
    } cases[] = {
        {"", "fault needs a name", ""},
        {"BAD_CRC", "unknown fault 'BAD_CRC'", ""},
        {"refuse txlen", "", "refuse txlen EIO"},
        {"refuse txlen 16", "", "refuse txlen EBUSY"},
        {"refuse txlen 4095", "", "refuse txlen 4095"},
        {"refuse txlen 0", "unknown error number '0'", ""},
        {"refuse txlen 4096", "unknown error number '4096'", ""},
        {"refuse txlen EWHAT", "unknown error number 'EWHAT'", ""},
        {"spurious_txdone", "", "spurious_txdone 1"},
        {"spurious_txdone 0x10", "", "spurious_txdone 16"},
        {"spurious_rxdone 1000", "", "spurious_rxdone 1000"},
        {"spurious_rxdone 0", "bad number '0' for spurious_rxdone", ""},
        {"spurious_rxdone 1001", "bad number '1001' for spurious_rxdone", ""},
        {"wrong_type", "", "wrong_type"},
        {"wrong_type 0", "", "wrong_type 0"},
        {"wrong_type -1", "bad number '-1' for wrong_type", ""},
        {"trailing_bytes", "", "trailing_bytes 2"},
        {"trailing_bytes 513", "bad number '513' for trailing_bytes", ""},
        {"error_frame 0", "", "error_frame 0"},
        {"error_frame 256", "bad number '256' for error_frame", ""},
        {"rxlen_excess 60000", "", "rxlen_excess 60000"},
        {"rxlen_excess 60001", "bad number '60001' for rxlen_excess", ""},
        {"once refuse stream EBUSY", "", "once refuse stream EBUSY"},
        {"times 3 spurious_rxdone 4", "", "times 3 spurious_rxdone 4"},
        {"times 1000001 bad_crc", "usage: times N FAULT (N 1..1000000)", ""},
        {"times 2 missing txlen", "missing cannot be limited to a number of uses (time it with at)", ""},
        {"once once bad_crc", "unknown fault 'once'", ""},
        {"once bad_crc x", "bad_crc takes no argument", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        wlcsim::Faults faults;
        EXPECT_EQ(set(faults, c.command), c.error);
        std::string state;
        for (const std::string &line : faults.describe())
            state += (state.empty() ? "" : "|") + line;
        // For refused commands the expected state is empty, so a fault set in spite of the error
        // fails here.
        EXPECT_EQ(state, c.state);
    }
}

TEST(FaultCommand, ClearTakesOneFaultOrAllOfAnAttributeFault) {
    // A null state stands for a refused clear, after which all the faults remain; an empty string
    // means none is left.
    struct Case {
        const char *words;
        const char *error;
        const char *state;
    } cases[] = {
        {"", "", ""},
        {"refuse", "", "missing stream|missing txlen|once bad_crc|wrong_type 3|error_frame 7"},
        {"refuse txlen", "",
         "times 2 refuse stream EIO|missing stream|missing txlen|once bad_crc|wrong_type 3|error_frame 7"},
        {"missing", "",
         "times 2 refuse stream EIO|refuse txlen EBUSY|once bad_crc|wrong_type 3|error_frame 7"},
        {"missing stream", "",
         "times 2 refuse stream EIO|refuse txlen EBUSY|missing txlen|once bad_crc|wrong_type 3|error_frame "
         "7"},
        {"bad_crc", "",
         "times 2 refuse stream EIO|refuse txlen EBUSY|missing stream|missing txlen|wrong_type 3|error_frame "
         "7"},
        {"wrong_type", "",
         "times 2 refuse stream EIO|refuse txlen EBUSY|missing stream|missing txlen|once bad_crc|error_frame "
         "7"},
        {"error_frame", "",
         "times 2 refuse stream EIO|refuse txlen EBUSY|missing stream|missing txlen|once bad_crc|wrong_type "
         "3"},
        {"refuse txlen x", "usage: clear refuse [ATTR]", nullptr},
        {"bad_crc x", "usage: clear bad_crc", nullptr},
        {"nope x", "usage: clear nope", nullptr},
        {"nope", "unknown fault 'nope'", nullptr},
    };
    // The lines come in the order of describe(), not of the commands below: refuse stream is set
    // after refuse txlen but shown first, with its default EIO.
    const char *const everything =
        "times 2 refuse stream EIO|refuse txlen EBUSY|missing stream|missing txlen|once bad_crc|wrong_type "
        "3|error_frame 7";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        wlcsim::Faults faults;
        for (const char *command : {"refuse txlen EBUSY", "times 2 refuse stream", "missing txlen",
                                    "missing stream", "once bad_crc", "wrong_type 3", "error_frame 7"})
            ASSERT_EQ(set(faults, command), "");
        // No words clear everything; a bare "refuse" or "missing" clears both its attributes, and
        // a name with an attribute clears just that one.
        EXPECT_EQ(wlcsim::clearFault(faults, wordsOf(c.words)), c.error);
        std::string state;
        for (const std::string &line : faults.describe())
            state += (state.empty() ? "" : "|") + line;
        EXPECT_EQ(state, c.state ? c.state : everything) << "a refused clear changes nothing";
    }
}

}  // namespace
