// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "tlv_items.h"

#include <cstdio>

#include "arguments/hex.h"
#include "output.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

std::string hexByte(unsigned value) {
    char text[8];
    // The mask keeps the result to two digits, so four characters and the terminator fit the
    // buffer.
    std::snprintf(text, sizeof text, "0x%02x", value & 0xffu);
    return text;
}

}  // namespace

// Bytes 01 02 aa bb 05 04 cc give tag 1 with value aabb at offset 0, then move to offset 4. There
// four bytes are declared and one is left, so the walk ends with cutOffset 4, cutTag 5 and
// cutLength 4. Empty data gives WLC_OK and no items.
TlvWalk walkTlv(const std::vector<uint8_t> &data) {
    TlvWalk walk;
    size_t offset = 0;
    while (offset < data.size()) {
        // Asking for the tag of the item at the offset finds that very item, so
        // each call returns the next item or tells that it is cut short.
        const uint8_t tag = data[offset];
        const uint8_t *value = nullptr;
        uint8_t valueLength = 0;
        const WlcStatus status =
            getPacketTlv(data.data() + offset, data.size() - offset, tag, &value, &valueLength);
        if (status != WLC_OK) {
            // The library's own status is replaced, so the walk ends with one of just two values.
            walk.status = WLC_ERR_TLV_LENGTH;
            walk.cutOffset = offset;
            walk.cutTag = tag;
            // When the tag is the last byte there is no length byte to read.
            walk.cutLength = offset + 1 < data.size() ? data[offset + 1] : -1;
            break;
        }
        // The value is copied, so the items stay valid after data is gone.
        walk.items.push_back({offset, tag, std::vector<uint8_t>(value, value + valueLength)});
        // Tag and length take two bytes, so the offset grows even for an empty value and the loop
        // must end.
        offset += 2 + static_cast<size_t>(valueLength);
    }
    return walk;
}

std::string formatTlvItem(uint8_t tag, size_t length, const std::string &valueHex) {
    return "tag " + hexByte(tag) + " len " + std::to_string(length) + ": " + valueHex;
}

std::vector<std::string> formatTlvWalk(const TlvWalk &walk) {
    std::vector<std::string> lines;
    for (const TlvItem &item : walk.items) {
        lines.push_back(formatTlvItem(item.tag, item.value.size(), toHex(item.value)));
    }
    if (walk.status != WLC_OK) {
        // The cut item goes last, for example "tag 0x05 len 4: cut short at offset 4"; a missing
        // length shows as "?".
        lines.push_back("tag " + hexByte(walk.cutTag) + " len " +
                        (walk.cutLength < 0 ? std::string("?") : std::to_string(walk.cutLength)) +
                        ": cut short at offset " + std::to_string(walk.cutOffset));
    }
    return lines;
}

Json tlvWalkJson(const TlvWalk &walk) {
    Json items = Json::array();
    for (const TlvItem &item : walk.items) {
        items.push_back({{"offset", item.offset},
                         {"tag", item.tag},
                         {"length", item.value.size()},
                         {"value", toHex(item.value)}});
    }
    Json document = withStatus({{"items", items}}, walk.status);
    if (walk.status != WLC_OK) {
        document["cut"] = {{"offset", walk.cutOffset},
                           {"tag", walk.cutTag},
                           {"length", walk.cutLength < 0 ? Json(nullptr) : Json(walk.cutLength)}};
    }
    return document;
}

// Makes sense only for a walk whose status is not WLC_OK; otherwise the cut fields hold their
// defaults.
std::string tlvCutMessage(const TlvWalk &walk) {
    return "TLV item " + hexByte(walk.cutTag) + " at offset " + std::to_string(walk.cutOffset) +
           " runs past the end of the payload";
}

}  // namespace wlcctl
