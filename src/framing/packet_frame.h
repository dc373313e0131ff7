// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The frame around every proprietary payload:
//   byte 0      type (bits 4..0) and sequence number (bits 7..5)
//   byte 1      payload length N
//   bytes 2..   N payload bytes
//   byte N+2    CRC-8 from 0xFF over bytes 0..N+1

#include <cstddef>
#include <cstdint>

#include "wlcproto.h"

namespace wlc {

constexpr uint8_t kErrorFrameType = 0x1F;
constexpr uint8_t kFrameCrcInit = 0xFF;
constexpr size_t kFrameOverhead = 3;

// Wraps @p data into @p frame with the next sequence number. @p length holds
// the payload length on entry and the frame length on WLC_OK; on failure it,
// the frame and the sequence counter are untouched.
WlcStatus prepareOrvelPacket(uint8_t type, const uint8_t *data, size_t *length, uint8_t *frame);

// Checks an answer frame against the last frame built and copies its payload
// (at most 255 bytes) to @p payload. @p length holds the number of bytes
// received on entry and the payload length on WLC_OK; it is untouched on
// every other result. An error frame returns the pad's error code.
WlcStatus handleOrvelPacket(const uint8_t *frame, size_t *length, uint8_t *payload);

}  // namespace wlc
