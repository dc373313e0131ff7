// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The public header must stand alone in a C++17 translation unit, with C
// linkage for every function.
#include "wlcproto.h"

#include <type_traits>

static_assert(std::is_same<decltype(&crc8), uint8_t (*)(uint8_t, const uint8_t *, uint32_t)>::value,
              "crc8 signature");
static_assert(std::is_same<WlcStatus, int32_t>::value, "status type");

extern "C" int wlcproto_header_cxx_probe() { return sizeof(FwUpdateData) == 32 ? 0 : 1; }
