// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "frame.h"

#include <cctype>

namespace wlcsim {

// Builds and checks packet frames and converts byte strings to and from hex. buildFrame and
// parseFrame mirror each other: both run crc8 from 0xFF over header, length and payload, so a
// change of layout or start value must be made in both. crc8 takes the running value, so input can
// be fed in pieces; from 0x00, the byte 0x01 gives 0x07. Both parsers write their result only on
// success.
uint8_t crc8(uint8_t crc, const uint8_t *data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

Bytes buildFrame(uint8_t type, uint8_t sequence, const Bytes &payload) {
    Bytes frame;
    // Type 5 with sequence 3 gives 0x05 | 0x60 = 0x65; higher bits of either value are dropped.
    frame.push_back(static_cast<char>((type & 0x1F) | ((sequence & 0x07) << 5)));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
    frame += payload;
    frame.push_back(
        static_cast<char>(crc8(0xFF, reinterpret_cast<const uint8_t *>(frame.data()), frame.size())));
    return frame;
}

bool parseFrame(const Bytes &frame, ParsedFrame *out) {
    if (frame.size() < 3) return false;
    const auto *bytes = reinterpret_cast<const uint8_t *>(frame.data());
    size_t n = bytes[1];
    // Header, length and CRC add 3 bytes to the payload: a length byte of 2 needs at least 5
    // bytes. Checked before the CRC is read at n + 2.
    if (n + 3 > frame.size()) return false;
    if (crc8(0xFF, bytes, n + 2) != bytes[n + 2]) return false;
    out->type = bytes[0] & 0x1F;
    out->sequence = bytes[0] >> 5;
    out->payload = frame.substr(2, n);
    return true;
}

std::string toHex(const Bytes &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 0x0F]);
    }
    return text;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool fromHex(const std::string &text, Bytes *out) {
    Bytes bytes;
    // Holds the first digit of a pair, or -1 between pairs. A blank or the end of the text while
    // it is set means a split pair and fails; empty text gives empty bytes.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (high >= 0) return false;
            continue;
        }
        int v = hexValue(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<char>((high << 4) | v));
            high = -1;
        }
    }
    if (high >= 0) return false;
    *out = bytes;
    return true;
}

}  // namespace wlcsim
