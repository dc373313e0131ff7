// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The form of each text attribute that the library reads, checked on the
// text as the driver shows it. Pure functions: the unit tests feed them
// texts, the text-formats test what it read.
#pragma once

#include <string>
#include <vector>

namespace wlcctl::conformance {

struct FormatFinding {
    std::vector<std::string> failures;  // the library misreads or refuses the text
    std::vector<std::string> warnings;  // read, but not as the driver may mean it
    std::vector<std::string> notes;     // what the library makes of it
};

// The attributes checked, in the order of the subtests.
const std::vector<std::string> &textAttributes();

// Checks @p text, read from attribute @p name (one of textAttributes()).
FormatFinding checkTextFormat(const std::string &name, const std::string &text);

}  // namespace wlcctl::conformance
