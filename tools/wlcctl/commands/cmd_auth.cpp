// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Authentication: auth start, and auth send (one raw message and its answer).
#include <cerrno>
#include <unistd.h>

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
constexpr uint64_t kFirstAuthType = 25;
constexpr uint64_t kLastAuthType = 27;

}  // namespace

// A driver without authstart needs no start, so the library reports success
// there; the user is still told that nothing was started.
int runAuthStart(const Context &context) {
    context.setUpLibrary(DriverAccess::kExclusive);
    const bool present = access((context.deviceDir() + "/authstart").c_str(), F_OK) == 0;
    errno = 0;
    const WlcStatus status = setAuthStart();
    const int error = errno;
    if (status != WLC_OK) {
        return reportAttributeFailure(context, "authentication start refused", status, error);
    }
    if (context.options.json) {
        printJson(withStatus({{"started", present}}, status));
    } else if (present) {
        printLine("authentication started");
    }
    if (!present) {
        printError("warning: the driver has no authstart attribute; nothing was started");
    }
    return 0;
}

int runAuthSend(const Context &context, const AuthSendArgs &args) {
    const int32_t type =
        static_cast<int32_t>(parseUnsigned(args.type, "type", kFirstAuthType, kLastAuthType));
    const std::vector<uint8_t> message = readByteArgument(context, args.message, "message");
    if (message.size() > WLC_BUFFER_SIZE) {
        throw UsageError("message of " + std::to_string(message.size()) + " bytes is over the limit of " +
                         std::to_string(WLC_BUFFER_SIZE) + " bytes");
    }
    const int32_t timeoutMs = parseTimeoutMs(args.timeout, kDefaultTimeoutMs);
    context.setUpLibrary(DriverAccess::kExclusive);
    std::vector<uint8_t> answer(WLC_BUFFER_SIZE);
    size_t answerLength = answer.size();
    const WlcStatus status =
        sendWpcAuthRequest(type, message.data(), message.size(), answer.data(), &answerLength, timeoutMs);
    context.requestEnded();
    const Json details = {{"type", type}};
    if (status != WLC_OK) return reportFailure(context, "auth request failed", status, details);
    return showAnswer(context, details, answer.data(), answerLength, args.tlv);
}

}  // namespace wlcctl
