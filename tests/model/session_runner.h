// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Runs a sequence of operations against the real library through a mounted
// simulator, in a child process (so the library's module state starts as
// when it is loaded), and compares every step with the model.

#include <string>
#include <vector>

#include "session_model.h"
#include "support/sim_harness.h"

namespace wlcmodel {

// "" when every step matched; otherwise the step, what differed and the
// sequence. The simulator is reset first.
std::string runSession(wlctest::SimHarness &sim, const std::vector<Op> &ops);

// Writes the sequence, one operation a line, to @p path; returns false when
// it cannot. readSession reads such a file (lines starting with # skipped).
bool writeSession(const std::string &path, const std::vector<Op> &ops);
bool readSession(const std::string &path, std::vector<Op> *ops, std::string *error);

}  // namespace wlcmodel
