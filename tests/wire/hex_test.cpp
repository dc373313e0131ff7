// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <string>

#include <gtest/gtest.h>

#include "wire/hex.h"

namespace {

using wire::HexProblem;
using wire::HexRule;

// What one rule makes of a text: the bytes, or why it is not hex.
struct Reading {
    HexProblem::Kind kind;
    std::string bytes;  // when kind is kNone
};

const Reading kNotDigit{HexProblem::kNotDigit, ""};
const Reading kOdd{HexProblem::kOddDigits, ""};
const Reading kSplit{HexProblem::kSplitByte, ""};
const Reading kNoDigits{HexProblem::kNoDigits, ""};
Reading bytes(const std::string &b) { return {HexProblem::kNone, b}; }

// The three rules side by side: captures take pairs and nothing else, the
// simulator's control file blanks between bytes, wlcctl's arguments any
// whitespace or ':' between bytes and a 0x prefix.
TEST(WireHex, EachRuleTakesItsOwnSeparators) {
    const struct {
        std::string text;
        Reading pairs, blanks, argument;
    } cases[] = {
        {"", bytes(""), bytes(""), bytes("")},
        {"00ff0A7f", bytes(std::string("\x00\xff\x0a\x7f", 4)), bytes(std::string("\x00\xff\x0a\x7f", 4)),
         bytes(std::string("\x00\xff\x0a\x7f", 4))},
        {"abc", kOdd, kOdd, kOdd},
        {"0g", kNotDigit, kNotDigit, kNotDigit},
        {"0a 1b", kNotDigit, bytes("\x0a\x1b"), bytes("\x0a\x1b")},
        {" 0a\t1b ", kNotDigit, bytes("\x0a\x1b"), bytes("\x0a\x1b")},
        {"0a\n1b\n", kNotDigit, kNotDigit, bytes("\x0a\x1b")},
        {"0a:1b", kNotDigit, kNotDigit, bytes("\x0a\x1b")},
        {"0x0a1b", kNotDigit, kNotDigit, bytes("\x0a\x1b")},
        {"0X0a", kNotDigit, kNotDigit, bytes("\x0a")},
        {"0a0x1b", kNotDigit, kNotDigit, kNotDigit},  // a prefix only in front
        {"0 a1b", kNotDigit, kSplit, kSplit},         // even digits, but a blank splits a byte
        {"0a 1", kNotDigit, kOdd, kOdd},
        {"   ", kNotDigit, bytes(""), kNoDigits},
        {"0x", kNotDigit, kNotDigit, kNoDigits},
        {"0a zz", kNotDigit, kNotDigit, kNotDigit},
    };
    for (const auto &c : cases) {
        const std::pair<HexRule, const Reading *> rules[] = {
            {HexRule::kPairs, &c.pairs}, {HexRule::kBlanks, &c.blanks}, {HexRule::kArgument, &c.argument}};
        for (const auto &[rule, expected] : rules) {
            SCOPED_TRACE("\"" + c.text + "\" by rule " + std::to_string(static_cast<int>(rule)));
            std::string out = "untouched";
            const HexProblem problem = wire::readHex(c.text, rule, &out);
            EXPECT_EQ(problem.kind, expected->kind);
            EXPECT_EQ(out, problem.ok() ? expected->bytes : "untouched");
        }
    }
}

// wlcctl names the fault: the first character that is no digit, the digit
// count, the run a separator splits. A character outranks an odd count,
// which outranks a split.
TEST(WireHex, AProblemNamesWhatIsWrong) {
    std::string out;
    HexProblem p = wire::readHex("01 0z 0", HexRule::kArgument, &out);
    EXPECT_EQ(p.kind, HexProblem::kNotDigit);
    EXPECT_EQ(p.character, 'z');
    p = wire::readHex("0 1 2", HexRule::kArgument, &out);
    EXPECT_EQ(p.kind, HexProblem::kOddDigits);
    EXPECT_EQ(p.digits, 3u);
    p = wire::readHex("0102 a bcd", HexRule::kArgument, &out);
    EXPECT_EQ(p.kind, HexProblem::kSplitByte);
    EXPECT_EQ(p.run, "a");
    p = wire::readHex("0a1", HexRule::kPairs, &out);
    EXPECT_EQ(p.kind, HexProblem::kOddDigits);
    EXPECT_EQ(p.digits, 3u);
}

TEST(WireHex, WritesLowerCasePairs) {
    EXPECT_EQ(wire::encodeHex(std::string("\x00\xab\x0f\xff", 4)), "00ab0fff");
    EXPECT_EQ(wire::encodeHex(""), "");
}

}  // namespace
