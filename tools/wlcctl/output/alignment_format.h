// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// One reading of the phone's alignment on the pad, and how it is shown.
#pragma once

#include <cstdint>
#include <string>

#include "json.h"

namespace wlcctl {

struct AlignmentReading {
    int32_t status = 0;
    uint8_t state = 3;
    int8_t percentage = -1;
    int32_t x = -1;
    int32_t y = -1;

    bool operator==(const AlignmentReading &other) const {
        return status == other.status && state == other.state && percentage == other.percentage &&
               x == other.x && y == other.y;
    }
    bool operator!=(const AlignmentReading &other) const { return !(*this == other); }
};

// Calls getWLCAlignment() once.
AlignmentReading readAlignment();

// "dots", "m2c", "ok", "none"; "state N" for anything else.
std::string alignmentStateName(uint8_t state);

// "ok", "ok 75%", "ok x=12 y=-5", "m2c"; a failed read shows the state and
// the status: "none: WLC_ERR_NOT_FOUND (6)".
std::string formatAlignment(const AlignmentReading &reading);

// {"status","status_name","state","state_code","percentage","x","y"}: the
// four outputs as the library left them (-1 where the driver gave nothing).
Json alignmentJson(const AlignmentReading &reading);

}  // namespace wlcctl
