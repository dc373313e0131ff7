// Framed requests to the pad: prop (proprietary) and bidi (bidirectional).
#include <CLI/CLI.hpp>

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

struct RequestArgs {
  std::string type;
  std::string payload;
  std::string timeout;
  bool tlv = false;
};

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

void addRequest(CLI::App& app, Context& context, const char* name, const char* description,
                bool bidi) {
  auto args = std::make_shared<RequestArgs>();
  CLI::App* command = app.add_subcommand(name, description);
  command->add_option("TYPE", args->type, "Frame type, 0 to 31")->required();
  command->add_option("PAYLOAD", args->payload, "Payload as hex digits, at most 125 bytes")
      ->required();
  if (!bidi) {
    command->add_option("--timeout", args->timeout,
                        "Wait for the answer, ms (default 5000; negative: no limit)")
        ->type_name("MS");
  }
  command->add_flag("--tlv", args->tlv, "Decode the answer payload's TLV items");
  command->callback([&context, args, bidi] {
    context.action = [&context, args, bidi] { return runRequest(context, *args, bidi); };
  });
}

}  // namespace

void addRequestCommands(CLI::App& app, Context& context) {
  addRequest(app, context, "prop",
             "Send a proprietary request frame and print the answer payload as hex.", false);
  addRequest(app, context, "bidi",
             "Send a bidirectional request frame (fixed 30 s waits) and print the "
             "answer payload as hex.",
             true);
}

}  // namespace wlcctl
