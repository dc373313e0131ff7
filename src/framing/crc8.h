// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <cstdint>

namespace wlc {

// CRC-8, polynomial 0x07, MSB first, no reflection, no final XOR, from
// @p crc over @p length bytes of @p data. What the exported crc8() computes;
// the library's own callers use this one, which is hidden and so bound
// inside the library: a call to the exported name would go through the PLT,
// where a program's own function called crc8 takes its place.
uint8_t computeCrc8(uint8_t crc, const uint8_t *data, uint32_t length);

}  // namespace wlc
