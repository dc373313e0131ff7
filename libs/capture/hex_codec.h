// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The hex of captured sessions: the "hex" of wlcsim trace events, as the
// capture reader, the timeline and the test bed read them, by the tools'
// one hex codec (libs/wire/include/wire/hex.h) and its rule for captures:
// pairs of hex digits, upper or lower case, and nothing else; the empty
// text is no bytes. Anything else (an odd number of digits, a blank, any
// other character) is not hex, and the event that carries it is not
// understood: it is skipped and counted, never read in part. Written hex
// is lower case.
//
// The codec is header-only and found from here by its place in the tree,
// so that whatever compiles the capture library's trace line decoder (the
// test bed, into what it installs) needs no other include directory.
#ifndef WLC_CAPTURE_HEX_CODEC_H
#define WLC_CAPTURE_HEX_CODEC_H

#include <string>
#include <string_view>

#include "../wire/include/wire/hex.h"

namespace capture {

using wire::encodeHex;
using wire::hexDigitValue;

// The bytes of `hex` in `out`; false, `out` untouched, when it is not hex.
inline bool decodeHex(std::string_view hex, std::string *out) { return wire::decodeHex(hex, out); }

}  // namespace capture

#endif
