// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "access.h"

#include "wire/hex.h"

namespace wlctimeline {

bool printable(const std::string &bytes) {
    for (unsigned char c : bytes) {
        // Bytes of UTF-8 text outside ASCII count as unprintable: read as unsigned char they are
        // 0x80 or more, never negative.
        if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7F) return false;
    }
    return true;
}

std::string toHex(const std::string &bytes) { return wire::encodeHex(bytes); }

}  // namespace wlctimeline
