// One self-contained HTML page of captured sessions: the request list and,
// beside it, an SVG timeline with a row per request (its done-flag waits,
// wakes, refusals and resets), drawn by an inline script from the session
// data embedded in the page. Nothing is fetched: it opens offline.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture_input.h"

namespace wlctimeline {

// The data the page draws, one entry per capture.
nlohmann::ordered_json htmlPageData(const std::vector<Capture> &captures);
std::string htmlPage(const std::vector<Capture> &captures);

}  // namespace wlctimeline
