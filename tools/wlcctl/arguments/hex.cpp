// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "hex.h"

#include <string_view>

#include "context/command_error.h"
#include "wire/hex.h"

namespace wlcctl {

std::vector<uint8_t> parseHex(const std::string &text, const std::string &what) {
    const std::string quoted = what + " \"" + text + "\": ";
    // Blanks and line ends of any kind, and colons, separate bytes
    // ("$(xxd -p FILE)", "01:02"). They never split one: each run of digits
    // between them must hold whole bytes.
    std::string bytes;
    const wire::HexProblem problem = wire::readHex(text, wire::HexRule::kArgument, &bytes);
    switch (problem.kind) {
    case wire::HexProblem::kNone: break;
    case wire::HexProblem::kNotDigit:
        throw UsageError(quoted + "'" + std::string(1, problem.character) + "' is not a hex digit");
    case wire::HexProblem::kOddDigits:
        throw UsageError(quoted + "odd number of hex digits (" + std::to_string(problem.digits) + ")");
    case wire::HexProblem::kSplitByte:
        throw UsageError(quoted + "a separator splits a byte (\"" + problem.run +
                         "\" has an odd number of hex digits)");
    case wire::HexProblem::kNoDigits: throw UsageError(quoted + "no hex digits (\"\" is no bytes)");
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string toHex(const uint8_t *data, size_t length) {
    return wire::encodeHex(std::string_view(reinterpret_cast<const char *>(data), length));
}

std::string toHex(const std::vector<uint8_t> &bytes) { return toHex(bytes.data(), bytes.size()); }

}  // namespace wlcctl
