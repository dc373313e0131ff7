// Reads the driver simulator's trace (wlcsim --trace: one JSON object per
// line) into session steps.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "access.h"

namespace wlctimeline {

// True when @p event has the shape of a simulator trace event: an object
// with "ev", a "ts_ns" that is a time (an integer from 0 to LLONG_MAX), and
// "hex", where it has one, hex (capture/hex_codec.h).
bool isSimulatorEvent(const nlohmann::json &event);

// The step for one event; nothing for events that carry no step (release,
// change) and for anything that is not a simulator event.
std::optional<Access> stepFromSimulatorEvent(const nlohmann::json &event);

}  // namespace wlctimeline
