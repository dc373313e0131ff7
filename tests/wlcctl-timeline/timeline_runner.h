// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Runs wlcctl-timeline with its stdin from a string (through the tool
// runner, so that a cross build starts it under the emulator too).

#include <string>
#include <vector>

#include "tool_runner.h"

namespace wlctimelinetest {

wlcctltest::ToolResult runTimeline(const std::vector<std::string> &args, const std::string &input = "");

// The full path of a host program found in PATH, or "" when there is none.
std::string findProgram(const std::string &name);

}  // namespace wlctimelinetest
