// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <cstdint>

#include "wlcproto.h"

namespace wlc {

// Waits until the done flag at @p path reads '1'. Sleeps in poll() for
// POLLPRI | POLLERR; every wake re-reads the flag through a fresh open, and
// a wake that leaves it unset starts a new wait of the full @p timeoutMs
// (negative: no limit). When a wait runs out, asks the driver for a channel
// reset and returns WLC_ERR_TIMEOUT.
// Results: WLC_OK, WLC_ERR_IO (flag cannot be opened), WLC_ERR_INVALID
// (poll failed), WLC_ERR_TIMEOUT.
WlcStatus pollFile(const char *path, int32_t timeoutMs);

// Writes '1' to ccreset, the driver's channel reset.
void requestChannelReset();

}  // namespace wlc
