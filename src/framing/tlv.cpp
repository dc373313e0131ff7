// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "wlcproto.h"

#include "platform/export.h"

// Walks tag-length-value items (tag, length L, L value bytes) from the start
// of the buffer, skipping values whole so a value byte is never taken for a
// tag. Never reads past buffer[length - 1].
extern "C" WLC_EXPORT WlcStatus getPacketTlv(const uint8_t *buffer, size_t length, uint8_t tag,
                                             const uint8_t **value, uint8_t *valueLength) {
    if (value == nullptr || valueLength == nullptr || (buffer == nullptr && length != 0)) {
        return WLC_ERR_INVALID;
    }
    size_t offset = 0;
    while (offset < length) {
        const uint8_t itemTag = buffer[offset];
        if (length - offset < 2) {
            // The last item is cut after its tag byte: it has no length.
            return itemTag == tag ? WLC_ERR_TLV_LENGTH : WLC_ERR_NOT_FOUND;
        }
        const uint8_t itemLength = buffer[offset + 1];
        if (itemTag == tag) {
            *valueLength = itemLength;
            if (itemLength > length - offset - 2) return WLC_ERR_TLV_LENGTH;
            *value = buffer + offset + 2;
            return WLC_OK;
        }
        offset += static_cast<size_t>(itemLength) + 2;
    }
    return WLC_ERR_NOT_FOUND;
}
