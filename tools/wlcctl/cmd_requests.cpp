// Framed requests to the pad: prop (proprietary) and bidi (bidirectional),
// once or --repeat N times.
#include <chrono>
#include <thread>

#include "answer_output.h"
#include "byte_argument.h"
#include "command_error.h"
#include "commands.h"
#include "context.h"
#include "numbers.h"
#include "output.h"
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
  std::chrono::milliseconds interval;
};

ParsedRequest parseRequest(const Context& context, const RequestArgs& args) {
  ParsedRequest request;
  request.type = static_cast<uint8_t>(parseUnsigned(args.type, "type", 0, kMaxFrameType));
  request.payload = readByteArgument(context, args.payload, "payload");
  if (request.payload.size() > WLC_MAX_FRAME_PAYLOAD) {
    throw UsageError("payload of " + std::to_string(request.payload.size()) +
                     " bytes is over the limit of " + std::to_string(WLC_MAX_FRAME_PAYLOAD) +
                     " bytes");
  }
  request.timeoutMs = parseTimeoutMs(args.timeout, kDefaultTimeoutMs);
  request.repeat = args.repeat.empty() ? 1 : parseUnsigned(args.repeat, "repeat", 1, kMaxRepeat);
  request.interval = std::chrono::milliseconds(
      args.interval.empty() ? 0 : parseUnsigned(args.interval, "interval", 0, kMaxIntervalMs));
  return request;
}

// Sends the request, shows the answer; the exit code.
int sendOnce(const Context& context, const ParsedRequest& request, bool bidi, bool tlv) {
  std::vector<uint8_t> answer(WLC_BUFFER_SIZE);
  size_t answerLength = answer.size();
  const WlcStatus status =
      bidi ? sendBidiRequest(request.type, request.payload.data(), request.payload.size(),
                             answer.data(), &answerLength)
           : sendPropRequest(request.type, request.payload.data(), request.payload.size(),
                             answer.data(), &answerLength, request.timeoutMs);
  context.requestEnded();
  const Json details = {{"type", request.type}};
  if (status != WLC_OK) {
    return reportFailure(context, std::string(bidi ? "bidi" : "prop") + " request failed",
                         status, details);
  }
  return showAnswer(context, details, answer.data(), answerLength, tlv);
}

// The repeats run in this one process, so the library keeps the pad's gap
// and the rising sequence numbers between them; --interval only adds to the
// gap (the library still waits its 250 ms after each answer).
int runRequest(const Context& context, const RequestArgs& args, bool bidi) {
  const ParsedRequest request = parseRequest(context, args);
  context.setUpLibrary(DriverAccess::kExclusive);
  for (uint64_t i = 0; i < request.repeat; ++i) {
    if (i > 0) std::this_thread::sleep_for(request.interval);
    const int code = sendOnce(context, request, bidi, args.tlv);
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace

int runProp(const Context& context, const RequestArgs& args) {
  return runRequest(context, args, false);
}

int runBidi(const Context& context, const RequestArgs& args) {
  return runRequest(context, args, true);
}

}  // namespace wlcctl
