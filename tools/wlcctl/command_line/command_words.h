// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Splitting a line of a session file into the words of one command, the way
// a shell would split a simple command line (without expansions).
#pragma once

#include <string>
#include <vector>

namespace wlcctl {

// Words are separated by whitespace. '...' keeps everything up to the next
// ' as it is; "..." does the same except that \" and \\ stand for " and \;
// outside quotes a \ keeps the next character. A # at the start of a word
// starts a comment that runs to the end of the line. An empty result is a
// blank or comment line. Throws UsageError for an unterminated quote or a
// \ at the end of the line.
std::vector<std::string> splitCommandWords(const std::string &line);

}  // namespace wlcctl
