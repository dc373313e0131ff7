// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcctl: bring-up and debugging tool for the wireless-charger driver,
// built on the public library API only.
#include <string>
#include <vector>

#include "checked_output.h"
#include "command_line/command_line.h"
#include "context/command_error.h"
#include "output/output.h"

int main(int argc, char **argv) {
    // Every command's output goes through it; output that could not be
    // written ends the run with its own exit code.
    wlcoutput::StandardOutput output;
    const std::vector<std::string> words(argv + 1, argv + argc);
    std::unique_ptr<wlcctl::ParsedCommand> command;
    try {
        command = wlcctl::parseCommandLine(wlcctl::Context(), words);
    } catch (const wlcctl::UsageError &e) {
        wlcctl::printError(e.what());
        return output.finish("wlcctl", wlcctl::kExitUsage);
    }
    return output.finish("wlcctl", wlcctl::runCommand(command->context));
}
