// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The answer-frame check against arbitrary bytes from the pad.
//
// Input: byte 0 picks the mode, the rest is the received frame.
//   bits 2..0  sequence number of the request the answer belongs to
//   bit 3      round trip instead: byte 1 is a frame type (taken modulo 64,
//              so refused types occur too), the rest a payload; the frame
//              built around it must pass the checker and give that payload
//              back
//
// Every answer is copied to a buffer of exactly its size, so ASan sees any
// read past what the driver delivered.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framing/packet_frame.h"
#include "wlcproto.h"

using namespace wlc;

namespace {

constexpr size_t kMaxAnswerPayload = 255;

// Builds empty frames until the last one carries @p sequence, so the checker
// expects that number. Returns the header of the last frame built.
uint8_t advanceSequenceTo(uint8_t sequence) {
    uint8_t frame[kFrameOverhead];
    for (;;) {
        size_t length = 0;
        if (prepareOrvelPacket(0, nullptr, &length, frame) != WLC_OK) abort();
        if ((frame[0] >> 5) == sequence) return frame[0];
    }
}

bool isFrameResult(WlcStatus status) {
    return status == WLC_OK || status == WLC_ERR_SHORT_PACKET || status == WLC_ERR_CRC ||
           status == WLC_ERR_INVALID || status == WLC_ERR_SEQUENCE;
}

void checkAnswer(const uint8_t *bytes, size_t size) {
    std::vector<uint8_t> frame(bytes, bytes + size);
    uint8_t payload[kMaxAnswerPayload];
    memset(payload, 0xA5, sizeof payload);

    size_t length = size;
    const WlcStatus status = handleOrvelPacket(frame.data(), &length, payload);
    const bool errorFrame = size >= kFrameOverhead && (frame[0] & 0x1F) == kErrorFrameType;

    if (status == WLC_OK) {
        // A good answer is at least as long as it says, and its payload is
        // copied as it stands in the frame.
        if (errorFrame) abort();
        if (length != frame[1] || length + kFrameOverhead > size) abort();
        if (length != 0 && memcmp(payload, frame.data() + 2, length) != 0) abort();
        if (crc8(kFrameCrcInit, frame.data(), static_cast<uint32_t>(length + 2)) != frame[length + 2])
            abort();
        return;
    }
    // Every refusal leaves the length alone; an error frame never reads as
    // success (its code 0 or a missing code is WLC_ERR_INVALID).
    if (length != size) abort();
    if (!errorFrame && !isFrameResult(status)) abort();
    if (errorFrame && status == WLC_OK) abort();
}

void roundTrip(uint8_t type, const uint8_t *bytes, size_t size) {
    std::vector<uint8_t> data(bytes, bytes + size);
    uint8_t frame[WLC_BUFFER_SIZE];
    size_t length = size;
    const WlcStatus built = prepareOrvelPacket(type, data.empty() ? nullptr : data.data(), &length, frame);
    if (type > 31 || size > WLC_MAX_FRAME_PAYLOAD) {
        if (built != WLC_ERR_INVALID || length != size) abort();
        return;
    }
    if (built != WLC_OK || length != size + kFrameOverhead) abort();

    // Exactly the frame's bytes, so a read past its end is caught.
    std::vector<uint8_t> answer(frame, frame + length);
    uint8_t payload[kMaxAnswerPayload];
    size_t received = length;
    const WlcStatus checked = handleOrvelPacket(answer.data(), &received, payload);
    if (type == kErrorFrameType) {
        if (checked == WLC_OK || received != length) abort();
        return;
    }
    if (checked != WLC_OK || received != size) abort();
    if (size != 0 && memcmp(payload, bytes, size) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Keep every log line formatted (run with -close_fd_mask=2 to drop them).
    setenv("WLCPROTO_LOG_LEVEL", "verbose", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    advanceSequenceTo(mode & 0x7);
    if (mode & 0x8) {
        if (size < 2) return 0;
        roundTrip(static_cast<uint8_t>(data[1] & 0x3F), data + 2, size - 2);
    } else {
        checkAnswer(data + 1, size - 1);
    }
    return 0;
}
