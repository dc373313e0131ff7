// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "library_request.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "transfer.h"
#include "wlcproto.h"

namespace wlcctl::conformance {
namespace {

// The library's error and warning lines ("WPC not ready"), written to
// stderr while @p call runs.
template <typename Call>
std::vector<std::string> errorLines(Call call) {
    std::vector<std::string> lines;
    // Flushed first, so that text already buffered goes to the real stderr and not into the
    // capture.
    std::fflush(stderr);
    FILE *capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    // If the capture cannot be set up, the call still runs, with stderr left alone and no lines
    // returned.
    if (capture == nullptr || saved < 0 || dup2(fileno(capture), STDERR_FILENO) < 0) {
        if (capture != nullptr) std::fclose(capture);
        if (saved >= 0) close(saved);
        call();
        return lines;
    }
    call();
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The capture shares its file offset with the redirected descriptor, which stands after the
    // last byte written, so reading has to start over.
    std::rewind(capture);
    char line[4096];
    while (std::fgets(line, sizeof line, capture) != nullptr) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // A line longer than the buffer arrives in pieces, and only a piece that starts with one
        // of the prefixes is kept.
        if (text.rfind("E/", 0) == 0 || text.rfind("W/", 0) == 0) lines.push_back(text);
    }
    std::fclose(capture);
    return lines;
}

}  // namespace

LibraryOutcome runLibraryRequest(const CheckContext &context, int timeoutMs) {
    LibraryOutcome outcome;
    // The environment has to be in place before initWlcProto() runs below; the final 1 replaces
    // values that are already set.
    setenv("VENDOR_VELTRA_WLC_DEV_DIR", context.location.device.path.c_str(), 1);
    setenv("VENDOR_VELTRA_WLC_PSP_DIR", context.location.powerSupply.path.c_str(), 1);
    setenv("VENDOR_VELTRA_BATT_PSP_DIR", context.location.battery.path.c_str(), 1);
    setenv("WLCPROTO_LOG_LEVEL", "warn", 1);
    const Request &request = context.request;
    outcome.errors = errorLines([&] {
        initWlcProto();
        uint8_t response[kAnswerCapacity];
        size_t responseLength = sizeof response;
        outcome.status = sendPropRequest(request.type, request.payload.data(), request.payload.size(),
                                         response, &responseLength, timeoutMs);
    });
    const ReadResult sent = readAttribute(context.path("txdata"));
    // The sequence is the top three bits of the first byte: 0xc5 >> 5 gives 6. If nothing can be
    // read back, it stays -1.
    if (!sent.text.empty()) outcome.sequence = (static_cast<uint8_t>(sent.text[0]) >> 5) & 0x07;
    return outcome;
}

}  // namespace wlcctl::conformance
