// Chrome Trace Event JSON (the object form, {"traceEvents": [...]}) of
// captured sessions, for the Perfetto UI and chrome://tracing: one process
// per capture; a track for the requests, one for the pacing gaps between
// them, one for the simulated driver's own events and one per attribute.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture_input.h"

namespace wlctimeline {

nlohmann::ordered_json chromeTrace(const std::vector<Capture> &captures);
std::string chromeTraceJson(const std::vector<Capture> &captures);

}  // namespace wlctimeline
