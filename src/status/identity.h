// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <cstdint>

#include "wlcproto.h"

namespace wlc {

// Reads serial_number: WLC_OK with the serial-derived @p type and the low
// 32 bits of the serial in @p value when a serial was read, WLC_ERR_IO
// otherwise. What the exported isDevicePresent() does, for the library's
// own callers: this one is hidden, so a program's function of the exported
// name cannot take its place.
WlcStatus readDevicePresence(uint8_t *type, uint32_t *value);

}  // namespace wlc
