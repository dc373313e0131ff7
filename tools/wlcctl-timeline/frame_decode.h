// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The packet frames that framed requests and their answers carry, read by
// the tools' one frame codec (libs/wire/include/wire/frame.h), and what the
// timeline says of them.
#pragma once

#include <cstdint>
#include <string>

#include "wire/frame.h"

namespace wlctimeline {

using Frame = wire::Frame;
using wire::decodeFrame;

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
