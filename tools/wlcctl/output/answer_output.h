// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Showing the answer of a request (prop, bidi, auth send): hex on one line,
// then its TLV items with --tlv.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json.h"

namespace wlcctl {

class Context;

// Prints the answer; @p details (type, ...) is the start of the JSON
// document, which gets "status", "length", "response" and, with @p decodeTlv,
// "tlv". Returns 0, or WLC_ERR_TLV_LENGTH when --tlv found a cut item
// (reported on stderr).
int showAnswer(const Context &context, Json details, const uint8_t *answer, size_t length, bool decodeTlv);

}  // namespace wlcctl
