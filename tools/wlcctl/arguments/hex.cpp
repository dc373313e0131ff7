// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "hex.h"

#include <cctype>

#include "context/command_error.h"

namespace wlcctl {
namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<uint8_t> parseHex(const std::string &text, const std::string &what) {
    const std::string quoted = what + " \"" + text + "\": ";
    size_t start = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) start = 2;
    // Blanks and line ends of any kind, and colons, separate bytes
    // ("$(xxd -p FILE)", "01:02"). They never split one: each run of digits
    // between them must hold whole bytes.
    std::vector<std::string> runs(1);
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == ':') {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        if (hexDigitValue(c) < 0) {
            throw UsageError(quoted + "'" + std::string(1, c) + "' is not a hex digit");
        }
        runs.back().push_back(c);
    }
    std::string digits;
    for (const std::string &run : runs)
        digits += run;
    if (digits.size() % 2 != 0) {
        throw UsageError(quoted + "odd number of hex digits (" + std::to_string(digits.size()) + ")");
    }
    for (const std::string &run : runs) {
        if (run.size() % 2 != 0) {
            throw UsageError(quoted + "a separator splits a byte (\"" + run +
                             "\" has an odd number of hex digits)");
        }
    }
    if (digits.empty() && !text.empty()) {
        throw UsageError(quoted + "no hex digits (\"\" is no bytes)");
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(hexDigitValue(digits[i]) * 16 + hexDigitValue(digits[i + 1])));
    }
    return bytes;
}

std::string toHex(const uint8_t *data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0f]);
    }
    return out;
}

std::string toHex(const std::vector<uint8_t> &bytes) { return toHex(bytes.data(), bytes.size()); }

}  // namespace wlcctl
