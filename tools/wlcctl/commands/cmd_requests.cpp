// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Framed requests to the pad: prop (proprietary) and bidi (bidirectional),
// once or --repeat N times (with --keep-going past failed tries).
#include <chrono>
#include <thread>

#include "arguments/byte_argument.h"
#include "arguments/numbers.h"
#include "commands.h"
#include "context/command_error.h"
#include "context/context.h"
#include "output/answer_output.h"
#include "output/output.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

constexpr int32_t kDefaultTimeoutMs = 5000;
constexpr uint64_t kMaxFrameType = 31;
constexpr uint64_t kMaxRepeat = 1000000;
constexpr uint64_t kMaxIntervalMs = 3600000;

struct ParsedRequest {
    uint8_t type;
    std::vector<uint8_t> payload;
    int32_t timeoutMs;
    uint64_t repeat;
    bool numbered;  // --repeat given: failure lines and JSON carry the try
    std::chrono::milliseconds interval;
};

ParsedRequest parseRequest(const Context &context, const RequestArgs &args) {
    ParsedRequest request;
    request.type = static_cast<uint8_t>(parseUnsigned(args.type, "type", 0, kMaxFrameType));
    request.payload = readByteArgument(context, args.payload, "payload");
    if (request.payload.size() > WLC_MAX_FRAME_PAYLOAD) {
        throw UsageError("payload of " + std::to_string(request.payload.size()) +
                         " bytes is over the limit of " + std::to_string(WLC_MAX_FRAME_PAYLOAD) + " bytes");
    }
    request.timeoutMs = parseTimeoutMs(args.timeout, kDefaultTimeoutMs);
    request.repeat = args.repeat.empty() ? 1 : parseUnsigned(args.repeat, "repeat", 1, kMaxRepeat);
    request.numbered = !args.repeat.empty();
    request.interval = std::chrono::milliseconds(
        args.interval.empty() ? 0 : parseUnsigned(args.interval, "interval", 0, kMaxIntervalMs));
    return request;
}

// Sends the request, shows the answer; the exit code. @p attempt counts from
// 1; with --repeat it is named in a failure line ("try 2 of 5") and in the
// JSON document ("try": 2).
int sendOnce(const Context &context, const ParsedRequest &request, bool bidi, bool tlv, uint64_t attempt) {
    std::vector<uint8_t> answer(WLC_BUFFER_SIZE);
    size_t answerLength = answer.size();
    const WlcStatus status =
        bidi ? sendBidiRequest(request.type, request.payload.data(), request.payload.size(), answer.data(),
                               &answerLength)
             : sendPropRequest(request.type, request.payload.data(), request.payload.size(), answer.data(),
                               &answerLength, request.timeoutMs);
    context.requestEnded();
    Json details = {{"type", request.type}};
    std::string what = std::string(bidi ? "bidi" : "prop") + " request failed";
    if (request.numbered) {
        details["try"] = attempt;
        what += " (try " + std::to_string(attempt) + " of " + std::to_string(request.repeat) + ")";
    }
    if (status != WLC_OK) return reportFailure(context, what, status, details);
    return showAnswer(context, details, answer.data(), answerLength, tlv);
}

// The repeats run in this one process, so the library keeps the pad's gap
// and the rising sequence numbers between them; --interval only adds to the
// gap (the library still waits its 250 ms after each answer). The first
// failure ends the run, or with --keep-going the run goes on and ends with
// the first failure's exit code.
int runRequest(const Context &context, const RequestArgs &args, bool bidi) {
    const ParsedRequest request = parseRequest(context, args);
    context.setUpLibrary(DriverAccess::kExclusive);
    int firstFailure = 0;
    for (uint64_t attempt = 1; attempt <= request.repeat; ++attempt) {
        if (attempt > 1) std::this_thread::sleep_for(request.interval);
        const int code = sendOnce(context, request, bidi, args.tlv, attempt);
        if (code == 0) continue;
        if (!args.keepGoing) return code;
        if (firstFailure == 0) firstFailure = code;
    }
    return firstFailure;
}

}  // namespace

int runProp(const Context &context, const RequestArgs &args) { return runRequest(context, args, false); }

int runBidi(const Context &context, const RequestArgs &args) { return runRequest(context, args, true); }

}  // namespace wlcctl
