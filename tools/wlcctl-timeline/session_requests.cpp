// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "session_requests.h"

#include <algorithm>
#include <cstdio>

#include "frame_decode.h"

namespace wlctimeline {

// Feeds a whole capture's steps through a RequestTracker and collects the requests it finishes,
// and builds the short name a request is shown under.
std::vector<Request> sessionRequests(const Capture &capture) {
    RequestTracker tracker(capture.driverEvents());
    std::vector<Request> requests;
    for (const Access &step : capture.steps) {
        for (Request &request : tracker.feed(step))
            requests.push_back(std::move(request));
    }
    if (std::optional<Request> open = tracker.finish()) requests.push_back(std::move(*open));
    // The tracker hands requests over as they finish; their numbers put them in the order they
    // began.
    std::sort(requests.begin(), requests.end(),
              [](const Request &a, const Request &b) { return a.number < b.number; });
    return requests;
}

std::string requestTitle(const Request &request) {
    std::string title = kindName(request.kind);
    // The type comes from the bytes written to txdata, so a request cut short before that write
    // keeps its bare kind name.
    if (request.wasSent && request.framed()) {
        char type[16];
        std::snprintf(type, sizeof type, " 0x%02x", decodeFrame(request.sent).type);
        title += type;
    }
    return title;
}

}  // namespace wlctimeline
