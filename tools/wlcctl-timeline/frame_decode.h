// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Decodes the packet frames that framed requests and their answers carry:
// header byte (type in bits 4..0, sequence number in bits 7..5), payload
// length, payload, CRC-8 (polynomial 0x07, initial value 0xff) over header,
// length and payload. Type 31 in an answer is an error frame whose first
// payload byte is the pad's error code.
#pragma once

#include <cstdint>
#include <string>

namespace wlctimeline {

constexpr int kErrorFrameType = 31;

struct Frame {
    bool tooShort = true;  // 2 bytes or fewer: no frame at all
    size_t size = 0;       // bytes received
    int type = 0;
    int sequence = 0;
    size_t length = 0;        // declared payload length
    bool lengthFits = false;  // the declared payload and the CRC byte are there
    std::string payload;      // the declared payload (only when lengthFits)
    uint8_t crc = 0;          // the CRC byte received
    uint8_t computedCrc = 0;
    size_t trailing = 0;  // bytes after the CRC byte

    bool crcOk() const { return lengthFits && crc == computedCrc; }
    bool errorFrame() const { return !tooShort && type == kErrorFrameType; }
};

uint8_t crc8(const std::string &bytes, uint8_t init = 0xff);
Frame decodeFrame(const std::string &bytes);

// The library's verdict on an answer frame, tested in its order: size,
// sequence number, declared length, CRC, error type. @p expectedSequence is
// the request's sequence number, or -1 when no request is known.
struct FrameVerdict {
    int status = 0;         // 0, a library status code, or the pad's error code
    bool padError = false;  // status is an error frame's code
    std::string reason;     // empty when the frame passes
};
FrameVerdict judgeAnswer(const Frame &frame, int expectedSequence);

// One line about the frame: "frame type 0x05 seq 1, 2 payload bytes 0102,
// CRC 9c ok", "error frame seq 1, pad code 7, CRC 8d ok".
// With @p expectedSequence >= 0 a differing sequence number is pointed out.
std::string describeFrame(const Frame &frame, int expectedSequence = -1);

}  // namespace wlctimeline
