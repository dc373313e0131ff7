// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/monotonic_clock.h"
#include "wlcproto.h"

namespace wlc {

// Requests start at least this long after the previous answer was read.
constexpr uint64_t WLC_REQUEST_GAP_MS = 250;
// Transmit wait of every stream but the authentication stream.
constexpr int32_t WLC_TRANSFER_TIMEOUT_MS = 30000;
// Transmit wait of the authentication stream.
constexpr int32_t WLC_AUTH_TX_TIMEOUT_MS = 20000;

// Stream types, written to the driver's stream attribute in hex.
constexpr uint32_t WLC_STREAM_AUTH = 1;
constexpr uint32_t WLC_STREAM_PROP = 3;

// Sleeps until the pacing deadline when it lies ahead; a signal does not
// cut the sleep short.
void waitForNextRequest();

// Moves the pacing deadline to WLC_REQUEST_GAP_MS from now.
void scheduleNextRequest();

// Reads and drops one character of rxdata before a request.
// Results: WLC_OK, WLC_ERR_IO when rxdata cannot be opened.
WlcStatus drainRxData();

// One paced exchange on @p streamType: waits out the pacing gap, prepares
// the driver for the stream, sends the @p length bytes of @p buffer and
// reads the answer into @p buffer. @p responseLength holds the capacity on
// entry and the answer length on WLC_OK. Only a complete exchange moves the
// pacing deadline.
WlcStatus sendDataRequest(uint32_t streamType, uint8_t *buffer, size_t length, size_t *responseLength,
                          int32_t timeoutMs);

}  // namespace wlc
