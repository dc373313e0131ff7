// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The TLV reader against arbitrary payloads.
//
// Input: byte 0 is the tag sought, the rest the payload, copied to a buffer
// of exactly its size so ASan sees any read past its end. The result is
// checked against a plain walk of the items.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wlcproto.h"

namespace {

struct Expected {
    WlcStatus status;
    size_t valueOffset;
    uint8_t valueLength;
    bool lengthWritten;
};

// The items as the header describes them: tag, length L, L bytes, back to
// back; the first item with the tag decides; an item cut after its tag byte
// has no length.
Expected walk(const std::vector<uint8_t> &items, uint8_t tag) {
    size_t offset = 0;
    while (offset < items.size()) {
        const bool hasLength = offset + 1 < items.size();
        if (items[offset] == tag) {
            if (!hasLength) return {WLC_ERR_TLV_LENGTH, 0, 0, false};
            const uint8_t length = items[offset + 1];
            if (offset + 2 + length > items.size()) return {WLC_ERR_TLV_LENGTH, 0, length, true};
            return {WLC_OK, offset + 2, length, true};
        }
        if (!hasLength) break;
        offset += 2 + static_cast<size_t>(items[offset + 1]);
    }
    return {WLC_ERR_NOT_FOUND, 0, 0, false};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t tag = data[0];
    std::vector<uint8_t> items(data + 1, data + size);
    const uint8_t *buffer = items.empty() ? nullptr : items.data();

    const uint8_t sentinel = 0;
    const uint8_t *value = &sentinel;
    uint8_t valueLength = 0xA5;
    const WlcStatus status = getPacketTlv(buffer, items.size(), tag, &value, &valueLength);
    const Expected expected = walk(items, tag);

    if (status != expected.status) abort();
    if (status == WLC_OK) {
        if (value != buffer + expected.valueOffset) abort();
    } else if (value != &sentinel) {
        abort();
    }
    if (expected.lengthWritten ? valueLength != expected.valueLength : valueLength != 0xA5) abort();
    return 0;
}
