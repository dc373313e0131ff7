// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <cstddef>
#include <cstdint>

#include "wlcproto.h"

namespace wlc {

// Hands @p length bytes to the driver (txdata, then the length in hex to
// txlen) and waits up to @p timeoutMs for txdone.
// Results: WLC_OK, WLC_ERR_IO, WLC_ERR_BUSY, WLC_ERR_NOT_SUPPORTED, or a
// result of pollFile().
WlcStatus sendPacket(const uint8_t *data, size_t length, int32_t timeoutMs);

// Waits up to @p timeoutMs for rxdone, then reads the received length from
// rxlen (decimal) and that many bytes of rxdata into @p buffer. @p length
// holds the capacity on entry and the received count on WLC_OK; it is left
// unchanged on failure.
// Results: WLC_OK, WLC_ERR_INVALID, WLC_ERR_IO, or a result of pollFile().
WlcStatus receivePacket(uint8_t *buffer, size_t *length, int32_t timeoutMs);

}  // namespace wlc
