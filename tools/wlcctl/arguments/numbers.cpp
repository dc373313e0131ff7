// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "context/command_error.h"

namespace wlcctl {
namespace {

// Turns command-line text into integers and seconds, and throws UsageError for text that does not
// parse or a value outside the caller's range. Both integer parsers split off sign and base with
// digitsOf(), read the remaining digits as an unsigned 64-bit magnitude with magnitudeOf(), and
// apply sign and range last. parseSeconds() leaves the reading to strtod, and parseTimeoutMs() is
// parseSigned() with a default for empty text.
[[noreturn]] void notANumber(const std::string &text, const std::string &what) {
    throw UsageError(what + " \"" + text + "\" is not a number");
}

template <typename T>
[[noreturn]] void outOfRange(const std::string &text, const std::string &what, T min, T max) {
    throw UsageError(what + " " + text + " is out of range (" + std::to_string(min) + " to " +
                     std::to_string(max) + ")");
}

// Splits off a sign and a 0x prefix; returns the base and the digits.
int digitsOf(const std::string &text, bool &negative, std::string &digits) {
    size_t i = 0;
    negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // More than two characters must remain, so a bare "0x" stays decimal and is refused at its x.
    // "-0x10" gives negative, base 16 and the digits "10".
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    digits = text.substr(i);
    return base;
}

// Parses the magnitude; false when the text holds anything but digits of
// the base. @p overflow is set when it does not fit 64 bits.
bool magnitudeOf(const std::string &digits, int base, uint64_t &value, bool &overflow) {
    if (digits.empty()) return false;
    for (char c : digits) {
        // strtoull would itself take blanks, a sign or a second 0x, so each character is checked
        // first: "+-5" leaves "-5" and is refused here.
        const bool ok =
            base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    // strtoull sets errno on overflow but never clears it, so a stale ERANGE would look like an
    // overflow.
    errno = 0;
    value = std::strtoull(digits.c_str(), nullptr, base);
    overflow = errno == ERANGE;
    return true;
}

}  // namespace

uint64_t parseUnsigned(const std::string &text, const std::string &what, uint64_t min, uint64_t max) {
    bool negative = false;
    std::string digits;
    const int base = digitsOf(text, negative, digits);
    uint64_t value = 0;
    bool overflow = false;
    if (!magnitudeOf(digits, base, value, overflow)) notANumber(text, what);
    // "-0" passes as 0. Any other negative number is a number, so it is reported as out of range.
    if (overflow || (negative && value != 0) || value < min || value > max) {
        outOfRange(text, what, min, max);
    }
    return value;
}

int64_t parseSigned(const std::string &text, const std::string &what, int64_t min, int64_t max) {
    bool negative = false;
    std::string digits;
    const int base = digitsOf(text, negative, digits);
    uint64_t magnitude = 0;
    bool overflow = false;
    if (!magnitudeOf(digits, base, magnitude, overflow)) notANumber(text, what);
    // The magnitude of INT64_MIN is one more than INT64_MAX.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (overflow || magnitude > limit) outOfRange(text, what, min, max);
    // The negation is done unsigned, where it wraps: a magnitude of 2^63 becomes the bit pattern
    // of INT64_MIN, while negating it as int64_t would overflow.
    const int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (value < min || value > max) outOfRange(text, what, min, max);
    return value;
}

double parseSeconds(const std::string &text, const std::string &what, double min, double max) {
    char *end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // *end catches trailing text such as "5s". NaN has to be refused here, because both range
    // comparisons below are false for it.
    if (text.empty() || end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(seconds)) {
        throw UsageError(what + " \"" + text + "\" is not a number of seconds");
    }
    if (seconds < min || seconds > max) {
        char range[64];
        std::snprintf(range, sizeof range, " is out of range (%g to %g seconds)", min, max);
        throw UsageError(what + " " + text + range);
    }
    return seconds;
}

int32_t parseTimeoutMs(const std::string &text, int32_t defaultMs) {
    if (text.empty()) return defaultMs;
    return static_cast<int32_t>(parseSigned(text, "timeout", INT32_MIN, INT32_MAX));
}

}  // namespace wlcctl
