// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Splitting a payload into its tag-length-value items with the library's
// getPacketTlv(), and showing them as text or JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "json.h"

namespace wlcctl {

struct TlvItem {
    size_t offset;  // where the item's tag byte lies
    uint8_t tag;
    std::vector<uint8_t> value;
};

struct TlvWalk {
    std::vector<TlvItem> items;  // the complete items, in order
    int32_t status = 0;          // WLC_OK, or WLC_ERR_TLV_LENGTH for a cut item
    // The cut item that ended the walk (status WLC_ERR_TLV_LENGTH): its
    // offset, tag and declared length (-1 when the length byte is missing).
    size_t cutOffset = 0;
    uint8_t cutTag = 0;
    int cutLength = -1;
};

// Walks all items from the start of @p data.
TlvWalk walkTlv(const std::vector<uint8_t> &data);

// "tag 0x01 len 2: aabb"
std::string formatTlvItem(uint8_t tag, size_t length, const std::string &valueHex);

// Text lines of a walk, one per item, then one for a cut item.
std::vector<std::string> formatTlvWalk(const TlvWalk &walk);

// {"items":[{"offset","tag","length","value"}...],"status","status_name"}
// plus "cut":{"offset","tag","length"} for a cut item.
Json tlvWalkJson(const TlvWalk &walk);

// The stderr message for a cut item.
std::string tlvCutMessage(const TlvWalk &walk);

}  // namespace wlcctl
