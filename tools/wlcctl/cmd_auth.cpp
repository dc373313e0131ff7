// Authentication: auth start, and auth send (one raw message and its answer).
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

// Runs the two authentication commands: one asks the library to start authentication, the other
// sends a single message of type 25 to 27 and shows its answer. Each sets up the library before
// its call and turns a status other than WLC_OK into the exit code through reportFailure().
constexpr int32_t kDefaultTimeoutMs = 5000;
constexpr uint64_t kFirstAuthType = 25;
constexpr uint64_t kLastAuthType = 27;

}  // namespace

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

int runAuthSend(const Context& context, const AuthSendArgs& args) {
  const int32_t type =
      static_cast<int32_t>(parseUnsigned(args.type, "type", kFirstAuthType, kLastAuthType));
  const std::vector<uint8_t> message = parseHex(args.message, "message");
  if (message.size() > WLC_BUFFER_SIZE) {
    throw UsageError("message of " + std::to_string(message.size()) +
                     " bytes is over the limit of " + std::to_string(WLC_BUFFER_SIZE) + " bytes");
  }
  const int32_t timeoutMs = parseTimeoutMs(args.timeout, kDefaultTimeoutMs);
  // Every argument has been parsed and checked by now, so a usage error ends the command before
  // the library is set up or anything is sent.
  context.setUpLibrary();
  std::vector<uint8_t> answer(WLC_BUFFER_SIZE);
  // Goes in as the room in answer and comes back as the length received, so only that part of the
  // buffer is shown.
  size_t answerLength = answer.size();
  const WlcStatus status = sendWpcAuthRequest(type, message.data(), message.size(),
                                              answer.data(), &answerLength, timeoutMs);
  const Json details = {{"type", type}};
  if (status != WLC_OK) return reportFailure(context, "auth request failed", status, details);
  return showAnswer(context, details, answer.data(), answerLength, args.tlv);
}

}  // namespace wlcctl
