// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The tools' one codec of bytes as hex text. Written hex is lower case, two
// digits a byte, nothing between. Read hex is hex digits of either case, two
// a byte, by one of three rules, each the rule of one kind of input:
//
//   HexRule::kPairs     nothing else; "" is no bytes. The hex of captures
//                       and traces (the capture library, the timeline, the
//                       test bed): an event whose hex breaks it is not
//                       understood, never read in part.
//   HexRule::kBlanks    blanks (space, tab) may stand between bytes, never
//                       inside one. wlcsim's control commands and scenario
//                       files ("reply 5 01 02").
//   HexRule::kArgument  an optional 0x prefix; any whitespace (line ends
//                       too) and ':' may stand between bytes, never inside
//                       one; a text of separators alone is refused. wlcctl's
//                       payload arguments ("01:02", "$(xxd -p FILE)").
#ifndef WLC_WIRE_HEX_H
#define WLC_WIRE_HEX_H

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace wire {

enum class HexRule { kPairs, kBlanks, kArgument };

// Why a text is not hex by its rule, the first fault found: a character
// that is neither a digit nor a separator (in reading order), then an odd
// number of digits, then a separator inside a byte, then no digits at all.
struct HexProblem {
    enum Kind { kNone, kNotDigit, kOddDigits, kSplitByte, kNoDigits } kind = kNone;
    char character = 0;  // kNotDigit: the character
    size_t digits = 0;   // kOddDigits: how many digits the text holds
    std::string run;     // kSplitByte: the first run of digits between separators that is odd

    bool ok() const { return kind == kNone; }
};

inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of @p text by @p rule in @p out; @p out is untouched unless the
// result is ok().
inline HexProblem readHex(std::string_view text, HexRule rule, std::string *out) {
    HexProblem problem;
    if (rule == HexRule::kPairs) {
        // Every trace event's bytes pass here: no more than the rule needs.
        std::string bytes;
        bytes.reserve(text.size() / 2);
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            const int high = hexDigitValue(text[i]), low = hexDigitValue(text[i + 1]);
            if (high < 0 || low < 0) {
                problem.kind = HexProblem::kNotDigit;
                problem.character = high < 0 ? text[i] : text[i + 1];
                return problem;
            }
            bytes.push_back(static_cast<char>(high << 4 | low));
        }
        if (text.size() % 2 != 0) {
            const char last = text.back();
            problem.kind = hexDigitValue(last) < 0 ? HexProblem::kNotDigit : HexProblem::kOddDigits;
            problem.character = hexDigitValue(last) < 0 ? last : '\0';
            problem.digits = text.size();
            return problem;
        }
        *out = std::move(bytes);
        return problem;
    }
    size_t start = 0;
    if (rule == HexRule::kArgument && text.size() >= 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X'))
        start = 2;
    auto separates = [rule](char c) {
        if (rule == HexRule::kBlanks) return c == ' ' || c == '\t';
        return std::isspace(static_cast<unsigned char>(c)) != 0 || c == ':';
    };
    std::string bytes;
    bytes.reserve(text.size() / 2);
    size_t digits = 0, runStart = start;
    int high = -1;
    bool split = false;
    for (size_t i = start; i <= text.size(); ++i) {
        if (i == text.size() || separates(text[i])) {
            if (high >= 0 && !split) {
                split = true;
                problem.run = std::string(text.substr(runStart, i - runStart));
            }
            high = -1;
            runStart = i + 1;
            continue;
        }
        const int value = hexDigitValue(text[i]);
        if (value < 0) {
            problem.kind = HexProblem::kNotDigit;
            problem.character = text[i];
            problem.run.clear();
            return problem;
        }
        ++digits;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<char>(high << 4 | value));
            high = -1;
        }
    }
    if (digits % 2 != 0) {
        problem.kind = HexProblem::kOddDigits;
        problem.digits = digits;
        problem.run.clear();
    } else if (split) {
        problem.kind = HexProblem::kSplitByte;
    } else if (rule == HexRule::kArgument && digits == 0 && !text.empty()) {
        problem.kind = HexProblem::kNoDigits;
    } else {
        *out = std::move(bytes);
    }
    return problem;
}

// readHex() by @p rule, as a yes or no.
inline bool decodeHex(std::string_view text, std::string *out, HexRule rule = HexRule::kPairs) {
    return readHex(text, rule, out).ok();
}

inline std::string encodeHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0xf]);
    }
    return hex;
}

}  // namespace wire

#endif
