// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Byte strings on the command line (PAYLOAD, MESSAGE, DATA): hex digits, or
// the raw bytes of a file, so that a binary blob (a certificate) needs no
// conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wlcctl {

class Context;

// "@FILE": the raw bytes of FILE; "@-": the raw bytes of stdin (once per
// process); anything else: hex digits as parseHex() takes them. Throws
// UsageError naming @p what for bad hex, an empty file name or a second
// read of stdin, and CommandError (exit 66, EX_NOINPUT) for a file that
// cannot be read.
std::vector<uint8_t> readByteArgument(const Context &context, const std::string &text,
                                      const std::string &what);

}  // namespace wlcctl
