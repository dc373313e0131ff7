// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "frame_decode.h"

#include <cstdio>

#include "access.h"

namespace wlctimeline {

uint8_t crc8(const std::string &bytes, uint8_t init) {
    uint8_t crc = init;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

Frame decodeFrame(const std::string &bytes) {
    Frame frame;
    frame.size = bytes.size();
    if (bytes.size() <= 2) return frame;
    frame.tooShort = false;
    const auto header = static_cast<unsigned char>(bytes[0]);
    frame.type = header & 0x1f;
    frame.sequence = header >> 5;
    frame.length = static_cast<unsigned char>(bytes[1]);
    frame.lengthFits = frame.length <= bytes.size() - 3;
    if (!frame.lengthFits) return frame;
    frame.payload = bytes.substr(2, frame.length);
    frame.crc = static_cast<uint8_t>(bytes[2 + frame.length]);
    frame.computedCrc = crc8(bytes.substr(0, 2 + frame.length));
    frame.trailing = bytes.size() - 3 - frame.length;
    return frame;
}

namespace {

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xffu);
    return text;
}

std::string plural(size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

FrameVerdict judgeAnswer(const Frame &frame, int expectedSequence) {
    FrameVerdict verdict;
    if (frame.tooShort) {
        verdict.status = 1;
        verdict.reason = "answer of " + plural(frame.size, "byte", "bytes") + " is too short";
    } else if (expectedSequence >= 0 && frame.sequence != expectedSequence) {
        verdict.status = 10;
        verdict.reason = "answer carries sequence number " + std::to_string(frame.sequence) +
                         ", the request " + std::to_string(expectedSequence);
    } else if (!frame.lengthFits) {
        verdict.status = 3;
        verdict.reason = "answer declares " + plural(frame.length, "payload byte", "payload bytes") +
                         " but holds " + std::to_string(frame.size - 3);
    } else if (!frame.crcOk()) {
        verdict.status = 2;
        verdict.reason =
            "answer CRC " + hexByte(frame.crc) + " wrong, computed " + hexByte(frame.computedCrc);
    } else if (frame.errorFrame()) {
        // An error frame without payload yields 0 from the library.
        verdict.status = frame.payload.empty() ? 0 : static_cast<unsigned char>(frame.payload[0]);
        verdict.padError = true;
        verdict.reason = "error frame, pad code " + std::to_string(verdict.status);
    }
    return verdict;
}

std::string describeFrame(const Frame &frame, int expectedSequence) {
    if (frame.tooShort) return "too short for a frame (" + plural(frame.size, "byte", "bytes") + ")";
    std::string text = frame.errorFrame() ? "error frame" : "frame type 0x" + hexByte(frame.type);
    text += " seq " + std::to_string(frame.sequence);
    if (expectedSequence >= 0 && frame.sequence != expectedSequence) {
        text += " (request had " + std::to_string(expectedSequence) + ")";
    }
    if (!frame.lengthFits) {
        return text + ", length " + std::to_string(frame.length) + " but " +
               plural(frame.size - 3, "payload byte", "payload bytes") + " received, no CRC";
    }
    if (frame.errorFrame() && !frame.payload.empty()) {
        text += ", pad code " + std::to_string(static_cast<unsigned char>(frame.payload[0]));
        if (frame.payload.size() > 1) text += ", payload " + toHex(frame.payload);
    } else {
        text += ", " + plural(frame.length, "payload byte", "payload bytes");
        if (!frame.payload.empty()) text += " " + toHex(frame.payload);
    }
    text += ", CRC " + hexByte(frame.crc);
    text += frame.crcOk() ? " ok" : " wrong (computed " + hexByte(frame.computedCrc) + ")";
    if (frame.trailing > 0) text += ", " + plural(frame.trailing, "byte", "bytes") + " after the CRC";
    return text;
}

}  // namespace wlctimeline
