// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The packet frame that framed requests and their answers carry, as the
// tools build and read it (the library has its own, src/framing):
//   byte 0      type (bits 4..0) and sequence number (bits 7..5)
//   byte 1      payload length N
//   bytes 2..   N payload bytes
//   byte N+2    CRC-8 (polynomial 0x07, MSB first, from 0xff, no final XOR)
//               over bytes 0..N+1
// Type 31 in an answer is an error frame whose first payload byte is the
// pad's error code.
#ifndef WLC_WIRE_FRAME_H
#define WLC_WIRE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wire {

constexpr uint8_t kErrorFrameType = 0x1f;
constexpr uint8_t kFrameCrcInit = 0xff;
constexpr size_t kFrameOverhead = 3;

inline uint8_t crc8(std::string_view bytes, uint8_t crc = kFrameCrcInit) {
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The frame of @p payload (at most 255 bytes; the length byte keeps the low
// 8 bits of a longer one's size); @p type and @p sequence keep their low 5
// and 3 bits.
inline std::string buildFrame(uint8_t type, uint8_t sequence, std::string_view payload) {
    std::string frame;
    frame.reserve(payload.size() + kFrameOverhead);
    frame.push_back(static_cast<char>((type & 0x1f) | ((sequence & 0x07) << 5)));
    frame.push_back(static_cast<char>(payload.size() & 0xff));
    frame.append(payload);
    frame.push_back(static_cast<char>(crc8(frame)));
    return frame;
}

// What the bytes hold, read as a frame from their start.
struct Frame {
    bool tooShort = true;  // 2 bytes or fewer: no frame at all
    size_t size = 0;       // bytes read
    int type = 0;
    int sequence = 0;
    size_t length = 0;        // the declared payload length
    bool lengthFits = false;  // the declared payload and the CRC byte are there
    std::string payload;      // the declared payload (only when lengthFits)
    uint8_t crc = 0;          // the CRC byte read (only when lengthFits)
    uint8_t computedCrc = 0;  // over header, length and payload (only when lengthFits)
    size_t trailing = 0;      // bytes after the CRC byte

    bool crcOk() const { return lengthFits && crc == computedCrc; }
    bool errorFrame() const { return !tooShort && type == kErrorFrameType; }
};

inline Frame decodeFrame(std::string_view bytes) {
    Frame frame;
    frame.size = bytes.size();
    if (bytes.size() < kFrameOverhead) return frame;
    frame.tooShort = false;
    const auto header = static_cast<unsigned char>(bytes[0]);
    frame.type = header & 0x1f;
    frame.sequence = header >> 5;
    frame.length = static_cast<unsigned char>(bytes[1]);
    frame.lengthFits = frame.length <= bytes.size() - kFrameOverhead;
    if (!frame.lengthFits) return frame;
    frame.payload = std::string(bytes.substr(2, frame.length));
    frame.crc = static_cast<uint8_t>(bytes[2 + frame.length]);
    frame.computedCrc = crc8(bytes.substr(0, 2 + frame.length));
    frame.trailing = bytes.size() - kFrameOverhead - frame.length;
    return frame;
}

// The library's checks of an answer frame, in its order; the first that
// fails, or kAccepted.
enum class AnswerCheck {
    kAccepted,
    kTooShort,    // 2 bytes or fewer
    kSequence,    // another sequence number than the request's
    kLength,      // the declared payload and CRC are not all there
    kCrc,         // the CRC byte is wrong
    kErrorFrame,  // a good frame of the error type: the pad's code is the result
};

// @p expectedSequence is the request's sequence number, or -1 when none is
// known (the sequence check then passes).
inline AnswerCheck checkAnswer(const Frame &frame, int expectedSequence) {
    if (frame.tooShort) return AnswerCheck::kTooShort;
    if (expectedSequence >= 0 && frame.sequence != expectedSequence) return AnswerCheck::kSequence;
    if (!frame.lengthFits) return AnswerCheck::kLength;
    if (!frame.crcOk()) return AnswerCheck::kCrc;
    if (frame.errorFrame()) return AnswerCheck::kErrorFrame;
    return AnswerCheck::kAccepted;
}

// An error frame's code: its first payload byte, 0 when it has none.
inline uint8_t padErrorCode(const Frame &frame) {
    return frame.payload.empty() ? 0 : static_cast<uint8_t>(frame.payload[0]);
}

}  // namespace wire

#endif
