// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The one hex codec for captured sessions: the "hex" of wlcsim trace
// events, as the capture reader, the timeline and the test bed read them.
//
// The rule: hex text is pairs of hex digits, upper or lower case, and
// nothing else; the empty text is no bytes. Anything else (an odd number
// of digits, a blank, any other character) is not hex, and the event that
// carries it is not understood: it is skipped and counted, never read in
// part. Written hex is lower case.
//
// Header-only, so that the test bed can use it without linking the capture
// library into what it installs.
#ifndef WLC_CAPTURE_HEX_CODEC_H
#define WLC_CAPTURE_HEX_CODEC_H

#include <string>
#include <string_view>

namespace capture {

inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of `hex` in `out`; false, `out` untouched, when it is not hex.
inline bool decodeHex(std::string_view hex, std::string *out) {
    if (hex.size() % 2 != 0) return false;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]), low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    *out = std::move(bytes);
    return true;
}

inline std::string encodeHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0xf]);
    }
    return hex;
}

}  // namespace capture

#endif
