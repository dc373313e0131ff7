// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Hexadecimal text <-> bytes, for payloads on the command line and answers
// on the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wlcctl {

// Parse a byte string written as hex digits, two per byte ("0102aabb").
// An optional 0x prefix is dropped, and whitespace (line ends included) and
// colons between digits are ignored ("01:02", "01 02", the lines of
// `xxd -p`). An empty text is an empty payload. The tools' codec reads it
// (wire::HexRule::kArgument, libs/wire/include/wire/hex.h).
// Throws UsageError naming @p what for a non-hex character or an odd number
// of digits.
std::vector<uint8_t> parseHex(const std::string &text, const std::string &what);

// Lowercase hex digits, two per byte, no separators.
std::string toHex(const uint8_t *data, size_t length);
std::string toHex(const std::vector<uint8_t> &bytes);

}  // namespace wlcctl
