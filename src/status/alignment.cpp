// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// How the phone lies on the pad: a state word, a percentage or an X-Y pair.

#include <cstdlib>
#include <cstring>

#include "platform/export.h"
#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"

using namespace wlc;

namespace {

// Last state logged, so each change is logged once. Read and written only
// by getWLCAlignment().
uint8_t lastAlignmentState = 0;

bool startsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Decimal number as strtoull reads it, at 64 bits on every ABI (strtoul
// saturates at 32 bits where long has 32), so the cuts below give the same
// result on 32-bit ARM as on arm64.
unsigned long long parseDecimal(const char *text, char **end) { return strtoull(text, end, 10); }

// Cut to 32 bits and taken as signed, so "-3" reads as -3.
int32_t parseOffset(const char *text, char **end) {
    return static_cast<int32_t>(static_cast<uint32_t>(parseDecimal(text, end)));
}

// "(X,Y)": false, with X back at -1, when no ',' follows the X number.
bool parsePair(const char *text, int32_t *xOffset, int32_t *yOffset) {
    char *end = nullptr;
    *xOffset = parseOffset(text + 1, &end);
    if (*end != ',') {
        *xOffset = -1;
        WLC_LOGD("X-Y Alignment invalid\n");
        return false;
    }
    *yOffset = parseOffset(end + 1, nullptr);
    WLC_LOGD("Alignment X: %d\n", *xOffset);
    WLC_LOGD("Alignment Y: %d\n", *yOffset);
    return true;
}

}  // namespace

extern "C" WLC_EXPORT WlcStatus getWLCAlignment(uint8_t *state, int8_t *percentage, int32_t *xOffset,
                                                int32_t *yOffset) {
    if (state == nullptr || percentage == nullptr || xOffset == nullptr || yOffset == nullptr) {
        return WLC_ERR_INVALID;
    }
    *state = ALIGNMENT_STATE_NONE;
    *yOffset = -1;
    *xOffset = -1;
    *percentage = -1;

    AttributeStream file(attributePaths().alignment, "r");
    if (!file.isOpen()) return WLC_ERR_INVALID;
    LineBuffer text;
    if (!file.readLine(text)) {
        WLC_LOGE("Error reading alignment\n");
        return WLC_ERR_IO;
    }
    file.close();
    if (text[0] == '\0') {
        WLC_LOGE("alignment invalid\n");
        return WLC_ERR_INVALID;
    }

    WlcStatus result = WLC_OK;
    uint8_t newState = ALIGNMENT_STATE_OK;
    if (startsWith(text, "...")) {
        newState = ALIGNMENT_STATE_DOTS;
    } else if (startsWith(text, "M2C")) {
        newState = ALIGNMENT_STATE_M2C;
    } else if (startsWith(text, "OK")) {
        newState = ALIGNMENT_STATE_OK;
    } else if (text[0] == '(') {
        if (!parsePair(text, xOffset, yOffset)) return WLC_ERR_INVALID;
    } else if (text[0] >= '0' && text[0] <= '9') {
        *percentage = static_cast<int8_t>(static_cast<uint8_t>(parseDecimal(text, nullptr)));
        WLC_LOGD("Alignment percentage: %d\n", *percentage);
    } else if (startsWith(text, "-1")) {
        newState = ALIGNMENT_STATE_NONE;
        result = WLC_ERR_NOT_FOUND;
    } else {
        return WLC_ERR_INVALID;
    }
    *state = newState;

    if (newState != lastAlignmentState) {
        lastAlignmentState = newState;
        WLC_LOGD("Alignment state: %d\n", newState);
    }
    return result;
}
