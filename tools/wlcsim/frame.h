// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Pad-side view of the packet frame: CRC-8 and building/parsing frames.
#ifndef WLCSIM_FRAME_H
#define WLCSIM_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace wlcsim {

// Raw byte strings are kept in std::string throughout the simulator.
using Bytes = std::string;

constexpr uint8_t kErrorFrameType = 0x1F;

// CRC-8, polynomial 0x07, MSB first, no reflection, no final XOR.
uint8_t crc8(uint8_t crc, const uint8_t *data, size_t length);

// header (type bits 4..0, sequence bits 7..5), length, payload, CRC over
// header+length+payload from 0xFF. The payload must be at most 255 bytes.
Bytes buildFrame(uint8_t type, uint8_t sequence, const Bytes &payload);

struct ParsedFrame {
    uint8_t type = 0;
    uint8_t sequence = 0;
    Bytes payload;
};

// True when `frame` starts with a complete frame whose CRC matches; bytes
// after the CRC are allowed.
bool parseFrame(const Bytes &frame, ParsedFrame *out);

// Hex helpers: "0a1b" <-> bytes. fromHex accepts upper or lower case and
// blanks between byte pairs; returns false on anything else.
std::string toHex(const Bytes &bytes);
bool fromHex(const std::string &text, Bytes *out);

}  // namespace wlcsim

#endif
