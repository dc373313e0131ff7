// Framed requests to the pad: prop (proprietary) and bidi (bidirectional).
#include "answer_output.h"
#include "command_error.h"
#include "commands.h"
#include "context.h"
#include "hex.h"
#include "numbers.h"
#include "output.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

constexpr int32_t kDefaultTimeoutMs = 5000;
constexpr uint64_t kMaxFrameType = 31;

struct ParsedRequest {
  uint8_t type;
  std::vector<uint8_t> payload;
  int32_t timeoutMs;
};

ParsedRequest parseRequest(const RequestArgs& args) {
  ParsedRequest request;
  request.type = static_cast<uint8_t>(parseUnsigned(args.type, "type", 0, kMaxFrameType));
  request.payload = parseHex(args.payload, "payload");
  if (request.payload.size() > WLC_MAX_FRAME_PAYLOAD) {
    throw UsageError("payload of " + std::to_string(request.payload.size()) +
                     " bytes is over the limit of " + std::to_string(WLC_MAX_FRAME_PAYLOAD) +
                     " bytes");
  }
  request.timeoutMs = parseTimeoutMs(args.timeout, kDefaultTimeoutMs);
  return request;
}

int runRequest(const Context& context, const RequestArgs& args, bool bidi) {
  const ParsedRequest request = parseRequest(args);
  context.setUpLibrary();
  std::vector<uint8_t> answer(WLC_BUFFER_SIZE);
  size_t answerLength = answer.size();
  const WlcStatus status =
      bidi ? sendBidiRequest(request.type, request.payload.data(), request.payload.size(),
                             answer.data(), &answerLength)
           : sendPropRequest(request.type, request.payload.data(), request.payload.size(),
                             answer.data(), &answerLength, request.timeoutMs);
  const Json details = {{"type", request.type}};
  if (status != WLC_OK) {
    return reportFailure(context, std::string(bidi ? "bidi" : "prop") + " request failed",
                         status, details);
  }
  return showAnswer(context, details, answer.data(), answerLength, args.tlv);
}

}  // namespace

int runProp(const Context& context, const RequestArgs& args) {
  return runRequest(context, args, false);
}

int runBidi(const Context& context, const RequestArgs& args) {
  return runRequest(context, args, true);
}

}  // namespace wlcctl
