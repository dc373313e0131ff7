// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "alignment_format.h"

#include "output.h"
#include "status_names.h"
#include "wlcproto.h"

namespace wlcctl {

AlignmentReading readAlignment() {
    AlignmentReading reading;
    // Whatever the call leaves unwritten keeps the struct's defaults: state 3, and -1 for the
    // percentage and both coordinates.
    reading.status = getWLCAlignment(&reading.state, &reading.percentage, &reading.x, &reading.y);
    return reading;
}

std::string alignmentStateName(uint8_t state) {
    switch (state) {
    case ALIGNMENT_STATE_DOTS: return "dots";
    case ALIGNMENT_STATE_M2C: return "m2c";
    case ALIGNMENT_STATE_OK: return "ok";
    case ALIGNMENT_STATE_NONE: return "none";
    // to_string sees the uint8_t promoted to int, so 9 gives "state 9" and not a control
    // character.
    default: return "state " + std::to_string(state);
    }
}

std::string formatAlignment(const AlignmentReading &reading) {
    std::string text = alignmentStateName(reading.state);
    // A failed read ends here, so a percentage or position is never shown next to an error.
    if (reading.status != WLC_OK) return text + ": " + describeStatus(reading.status);
    if (reading.percentage != -1) text += " " + std::to_string(reading.percentage) + "%";
    // One coordinate other than -1 brings in both: x 12 with y -1 prints "x=12 y=-1".
    if (reading.x != -1 || reading.y != -1) {
        text += " x=" + std::to_string(reading.x) + " y=" + std::to_string(reading.y);
    }
    return text;
}

Json alignmentJson(const AlignmentReading &reading) {
    return withStatus({{"state", alignmentStateName(reading.state)},
                       {"state_code", reading.state},
                       {"percentage", reading.percentage},
                       {"x", reading.x},
                       {"y", reading.y}},
                      reading.status);
}

}  // namespace wlcctl
