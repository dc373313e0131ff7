// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "wlcproto.h"

namespace wlc {

// The driver's readiness for pad traffic: WLC_OK when wpc_ready reads '1' or
// 'Y' first, or cannot be opened (older drivers have no such flag);
// otherwise logs "WPC not ready" and returns WLC_ERR_IO.
WlcStatus checkWpcReady();

}  // namespace wlc
