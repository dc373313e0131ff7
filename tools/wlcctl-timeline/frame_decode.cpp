// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "frame_decode.h"

#include <cstdio>

#include "access.h"

namespace wlctimeline {

namespace {

// Puts a decoded frame into words. judgeAnswer turns the outcome of wire::checkAnswer into a
// status and a reason for the request tracker, and describeFrame writes the one-line description
// that the page shows for a sent or received frame. Both read a Frame decoded beforehand and keep
// no state, so neither depends on the other having run.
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
    switch (wire::checkAnswer(frame, expectedSequence)) {
    case wire::AnswerCheck::kAccepted: break;
    case wire::AnswerCheck::kTooShort:
        verdict.status = 1;
        verdict.reason = "answer of " + plural(frame.size, "byte", "bytes") + " is too short";
        break;
    case wire::AnswerCheck::kSequence:
        verdict.status = 10;
        verdict.reason = "answer carries sequence number " + std::to_string(frame.sequence) +
                         ", the request " + std::to_string(expectedSequence);
        break;
    case wire::AnswerCheck::kLength:
        verdict.status = 3;
        // Three bytes of the size are not payload: a 7-byte answer that declares 9 reads "declares
        // 9 payload bytes but holds 4".
        verdict.reason = "answer declares " + plural(frame.length, "payload byte", "payload bytes") +
                         " but holds " + std::to_string(frame.size - 3);
        break;
    case wire::AnswerCheck::kCrc:
        verdict.status = 2;
        verdict.reason =
            "answer CRC " + hexByte(frame.crc) + " wrong, computed " + hexByte(frame.computedCrc);
        break;
    case wire::AnswerCheck::kErrorFrame:
        // The pad's code as the frame holds it, 0 when it holds none (the
        // library then returns WLC_ERR_INVALID, as for code 0).
        verdict.status = wire::padErrorCode(frame);
        // The status is now a code of the pad's, not of the library's. resultText tests this flag
        // before it looks up a name; without it pad code 2 would be shown as WLC_ERR_CRC.
        verdict.padError = true;
        verdict.reason = "error frame, pad code " + std::to_string(verdict.status);
        break;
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
    // A length that does not fit ends the line here, before any CRC is shown or judged.
    if (!frame.lengthFits) {
        return text + ", length " + std::to_string(frame.length) + " but " +
               plural(frame.size - 3, "payload byte", "payload bytes") + " received, no CRC";
    }
    // The first payload byte is the pad's code, and the payload is dumped only when more follows,
    // code included: 07 gives "pad code 7", 07 01 gives "pad code 7, payload 0701". An error frame
    // without payload takes the other branch.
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
