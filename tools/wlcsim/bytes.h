// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The simulator's bytes: raw byte strings, and their hex by the tools' one
// codec (libs/wire/include/wire/hex.h).
#ifndef WLCSIM_BYTES_H
#define WLCSIM_BYTES_H

#include <string>

#include "wire/hex.h"

namespace wlcsim {

// Raw byte strings are kept in std::string throughout the simulator.
using Bytes = std::string;

// Hex as the control file and scenario files take it: upper or lower case,
// blanks between byte pairs (wire::HexRule::kBlanks); false on anything else.
inline bool fromHex(const std::string &text, Bytes *out) {
    return wire::decodeHex(text, out, wire::HexRule::kBlanks);
}

// Lower case, two digits a byte, as the trace writes it.
inline std::string toHex(const Bytes &bytes) { return wire::encodeHex(bytes); }

}  // namespace wlcsim

#endif
