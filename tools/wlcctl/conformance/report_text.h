// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Text that goes into a report (KTAP, JUnit XML) comes from outside as well
// as from the tests: directory names from the command line or the
// environment, attribute texts, errno strings. Each piece is made one line
// of valid UTF-8 before a writer adds its own escaping, so that no text can
// start a line of its own (a forged "ok 7 receive") or break the document.
#pragma once

#include <string>

namespace wlcctl::conformance {

// @p text with every control character (below 0x20, and 0x7f) and every
// byte that is not part of a valid UTF-8 sequence written as an escape:
// "\n", "\r", "\t", else "\xNN". Valid UTF-8 and backslashes stay as they
// are (driver texts inside are already quoted by quoteText()).
std::string printableLine(const std::string &text);

}  // namespace wlcctl::conformance
