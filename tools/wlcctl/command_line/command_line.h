// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Turning one wlcctl command line into a command ready to run: used for the
// process's own arguments and for each line of a session.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "context/context.h"

namespace wlcctl {

// A parsed command: its options and action in context. --help and
// --version parse into an action that prints their text.
struct ParsedCommand {
    virtual ~ParsedCommand() = default;
    Context context;
    bool isSession = false;  // the command is `session`
};

// Parses @p words (without the program name) starting from @p base's
// options and sharing its run state. Throws UsageError for a command line
// that does not parse; nothing is run.
std::unique_ptr<ParsedCommand> parseCommandLine(const Context &base, const std::vector<std::string> &words);

// Runs context.action and returns its exit code; an error it throws is
// printed as "wlcctl: message" and gives the error's exit code.
int runCommand(const Context &context);

}  // namespace wlcctl
