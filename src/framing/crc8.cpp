// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "framing/crc8.h"

#include "platform/export.h"
#include "wlcproto.h"

namespace wlc {

// Bit by bit on purpose: frames cover at most 257 bytes, so a table would
// cost more memory than it saves time.
uint8_t computeCrc8(uint8_t crc, const uint8_t *data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
        }
    }
    return crc;
}

}  // namespace wlc

extern "C" WLC_EXPORT uint8_t crc8(uint8_t crc, const uint8_t *data, uint32_t length) {
    return wlc::computeCrc8(crc, data, length);
}
