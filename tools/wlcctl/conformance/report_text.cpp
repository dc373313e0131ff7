// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "report_text.h"

#include <cstdio>

namespace wlcctl::conformance {
namespace {

// The length of the valid UTF-8 sequence of more than one byte at @p i, or
// 0 (overlong forms, surrogates and code points above U+10FFFF are not
// valid).
size_t sequenceLength(const std::string &text, size_t i) {
    // Unsigned, because the range tests below would go wrong on negative chars.
    const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    size_t length;
    // Only the second byte's range depends on the lead byte. After 0xe0 it starts at 0xa0 and
    // after 0xf0 at 0x90, which shuts out overlong forms; after 0xed it ends at 0x9f, before the
    // surrogates, and after 0xf4 at 0x8f, which is U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // This has to come before the later bytes are read: a sequence cut off by the end of the text
    // is not valid.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    }
    return length;
}

}  // namespace

std::string printableLine(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // On 0 only this one byte is escaped and the scan goes on at the next: the byte 0xc3
            // followed by "(" gives "\xc3(".
            const size_t length = sequenceLength(text, i);
            if (length > 0) {
                out.append(text, i, length);
                i += length;
                continue;
            }
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // The escape takes four characters and the terminator, so it fits.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        }
        ++i;
    }
    return out;
}

}  // namespace wlcctl::conformance
