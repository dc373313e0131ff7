// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Integers on the command line: decimal, or hexadecimal with a 0x prefix
// ("16" and "0x10" are the same). A leading 0 does not mean octal.
#pragma once

#include <cstdint>
#include <string>

namespace wlcctl {

// Parse an unsigned number in [min, max]. Throws UsageError naming @p what
// when the text is not a number or the value is out of range.
uint64_t parseUnsigned(const std::string &text, const std::string &what, uint64_t min, uint64_t max);

// Parse a signed number in [min, max], same rules (a sign may lead).
int64_t parseSigned(const std::string &text, const std::string &what, int64_t min, int64_t max);

// Parse a number of seconds (a decimal fraction: "0.5") in [min, max].
// Throws UsageError naming @p what when it does not parse or is out of range.
double parseSeconds(const std::string &text, const std::string &what, double min, double max);

// A wait in milliseconds (signed 32-bit; negative: no limit), or
// @p defaultMs when @p text is empty.
int32_t parseTimeoutMs(const std::string &text, int32_t defaultMs);

}  // namespace wlcctl
