// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// All the requests of a capture at once, for the exports that draw a whole
// session (Chrome trace, HTML page).
#pragma once

#include <vector>

#include "capture_input.h"
#include "request_tracker.h"

namespace wlctimeline {

// The requests in the order they began, a request left open by the end of
// the capture included.
std::vector<Request> sessionRequests(const Capture &capture);

// "prop 0x05", "bidi 0x03", "auth", "prop or auth": a request's short name.
std::string requestTitle(const Request &request);

}  // namespace wlctimeline
