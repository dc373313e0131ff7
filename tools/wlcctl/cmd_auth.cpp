// Authentication: auth start, and auth send (one raw message and its answer).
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
constexpr uint64_t kFirstAuthType = 25;
constexpr uint64_t kLastAuthType = 27;

struct SendArgs {
  std::string type;
  std::string message;
  std::string timeout;
  bool tlv = false;
};

int runAuthStart(const Context& context) {
  context.setUpLibrary();
  const WlcStatus status = setAuthStart();
  if (status != WLC_OK) return reportFailure(context, "authentication start refused", status);
  if (context.options.json) {
    printJson(withStatus(Json::object(), status));
  } else {
    printLine("authentication started");
  }
  return 0;
}

int runAuthSend(const Context& context, const SendArgs& args) {
  const int32_t type =
      static_cast<int32_t>(parseUnsigned(args.type, "type", kFirstAuthType, kLastAuthType));
  const std::vector<uint8_t> message = parseHex(args.message, "message");
  if (message.size() > WLC_BUFFER_SIZE) {
    throw UsageError("message of " + std::to_string(message.size()) +
                     " bytes is over the limit of " + std::to_string(WLC_BUFFER_SIZE) + " bytes");
  }
  const int32_t timeoutMs = parseTimeoutMs(args.timeout, kDefaultTimeoutMs);
  context.setUpLibrary();
  std::vector<uint8_t> answer(WLC_BUFFER_SIZE);
  size_t answerLength = answer.size();
  const WlcStatus status = sendWpcAuthRequest(type, message.data(), message.size(),
                                              answer.data(), &answerLength, timeoutMs);
  const Json details = {{"type", type}};
  if (status != WLC_OK) return reportFailure(context, "auth request failed", status, details);
  return showAnswer(context, details, answer.data(), answerLength, args.tlv);
}

}  // namespace

void addAuthCommands(CLI::App& app, Context& context) {
  CLI::App* auth = app.add_subcommand("auth", "Authentication: start it, or send one message.");
  auth->require_subcommand(1);

  CLI::App* start = auth->add_subcommand(
      "start", "Ask the driver to start authentication (exit 12 when it is busy).");
  start->callback([&context] { context.action = [&context] { return runAuthStart(context); }; });

  auto args = std::make_shared<SendArgs>();
  CLI::App* send = auth->add_subcommand(
      "send", "Send one authentication message and print the raw answer as hex.");
  send->add_option("TYPE", args->type, "Request type, 25 to 27")->required();
  send->add_option("MESSAGE", args->message, "Message as hex digits, at most 1024 bytes")
      ->required();
  send->add_option("--timeout", args->timeout,
                   "Wait for the answer, ms (default 5000; negative: no limit)")
      ->type_name("MS");
  send->add_flag("--tlv", args->tlv, "Decode the answer's TLV items");
  send->callback([&context, args] {
    context.action = [&context, args] { return runAuthSend(context, *args); };
  });
}

}  // namespace wlcctl
