// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The library's own proprietary request, made on the driver under test, so
// that the verdict is the library's and not only this tool's reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checks.h"

namespace wlcctl::conformance {

struct LibraryOutcome {
    int32_t status = 0;
    // the library's error and warning lines ("E/wlcproto: ...", "W/wlcproto:
    // WPC not ready"), without the line end
    std::vector<std::string> errors;
    int sequence = -1;  // the sequence number of the frame it sent (-1: unknown)
};

// Points the library at @p context's directories, sets it up and makes one
// request with the context's frame type and payload. Meant for a test's own
// process: it changes the environment and the library's state for good.
LibraryOutcome runLibraryRequest(const CheckContext &context, int timeoutMs);

}  // namespace wlcctl::conformance
