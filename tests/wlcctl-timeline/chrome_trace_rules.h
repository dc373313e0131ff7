// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The rules of Chrome Trace Event JSON that its importers (the Perfetto UI,
// chrome://tracing) rely on, as a check for the tests: no validator of the
// format is packaged. Object form with "traceEvents"; every event with a
// phase, name, pid, tid and ts (microseconds); every complete event ("X")
// with a dur, or the importer drops it; complete events on one thread
// nest; instant events ("i") with a scope; counters ("C") with numeric
// args; metadata ("M") naming processes and threads, and every process and
// thread that has events named.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wlctimelinetest {

// Every rule the document breaks, one line each; empty when it keeps all.
std::vector<std::string> chromeTraceProblems(const nlohmann::json &document);

}  // namespace wlctimelinetest
