// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "framing/packet_frame.h"

#include <cstdio>
#include <cstring>

#include "framing/crc8.h"
#include "platform/log.h"

namespace wlc {

namespace {

// Sequence number of the most recently built frame, 0 to 7. Advanced by
// prepareOrvelPacket(), read by handleOrvelPacket(); never reset, so an
// answer is accepted only until the next frame is built.
uint8_t txSequence = 0;

constexpr uint8_t kMaxFrameType = 31;
constexpr size_t kDumpEntryWidth = 5;  // " 0x%02x"

uint8_t sequenceOf(uint8_t header) { return header >> 5; }
uint8_t typeOf(uint8_t header) { return header & 0x1F; }

// "data: 0x01 0x02 ...", one entry per payload byte.
void logPayloadDump(const uint8_t *data, size_t length) {
    char dump[WLC_MAX_FRAME_PAYLOAD * kDumpEntryWidth + 1] = {};
    for (size_t i = 0; i < length; ++i) {
        size_t at = i * kDumpEntryWidth;
        snprintf(dump + at, sizeof dump - at, " 0x%02x", data[i]);
    }
    WLC_LOGD("data:%s\n", dump);
}

}  // namespace

WlcStatus prepareOrvelPacket(uint8_t type, const uint8_t *data, size_t *length, uint8_t *frame) {
    const size_t payloadLength = *length;
    if (type > kMaxFrameType) {
        WLC_LOGE("Invalid type: %02x\n", type);
        return WLC_ERR_INVALID;
    }
    if (payloadLength > WLC_MAX_FRAME_PAYLOAD) {
        WLC_LOGE("Data too long: %04zx\n", payloadLength);
        return WLC_ERR_INVALID;
    }
    // There is nothing to put in the frame's payload bytes.
    if (data == nullptr && payloadLength != 0) {
        WLC_LOGE("No data for length: %04zx\n", payloadLength);
        return WLC_ERR_INVALID;
    }

    txSequence = (txSequence + 1) % 8;
    const uint8_t header = static_cast<uint8_t>((txSequence << 5) | type);
    const uint8_t lengthByte = static_cast<uint8_t>(payloadLength);

    const uint8_t head[2] = {header, lengthByte};
    uint8_t crc = computeCrc8(kFrameCrcInit, head, sizeof head);
    if (payloadLength != 0) crc = computeCrc8(crc, data, static_cast<uint32_t>(payloadLength));
    WLC_LOGD("header: 0x%02x 0x%02x, crc: 0x%02x\n", header, lengthByte, crc);
    // The dump costs far more than the frame itself: build it only for a
    // log that shows it.
    if (payloadLength != 0 && WLC_LOGD_SHOWN()) logPayloadDump(data, payloadLength);

    frame[0] = header;
    frame[1] = lengthByte;
    if (payloadLength != 0) memcpy(frame + 2, data, payloadLength);
    frame[2 + payloadLength] = crc;
    *length = payloadLength + kFrameOverhead;
    return WLC_OK;
}

WlcStatus handleOrvelPacket(const uint8_t *frame, size_t *length, uint8_t *payload) {
    const size_t received = *length;
    if (received <= 2) {
        WLC_LOGE("Rxlen too small: %04hx\n", static_cast<unsigned short>(received));
        return WLC_ERR_SHORT_PACKET;
    }
    const uint8_t sequence = sequenceOf(frame[0]);
    if (sequence != txSequence) {
        WLC_LOGE("Received out of sequence %d, expecting %d\n", sequence, txSequence);
        return WLC_ERR_SEQUENCE;
    }
    const size_t payloadLength = frame[1];
    if (payloadLength > received - kFrameOverhead) {
        WLC_LOGE("datalen incorrect %02x > %02x\n", static_cast<unsigned>(payloadLength),
                 static_cast<unsigned>(received - kFrameOverhead));
        return WLC_ERR_INVALID;
    }
    if (payloadLength != 0) memcpy(payload, frame + 2, payloadLength);

    const uint8_t crc = computeCrc8(kFrameCrcInit, frame, static_cast<uint32_t>(payloadLength + 2));
    if (crc != frame[payloadLength + 2]) {
        WLC_LOGE("CRC Error\n");
        return WLC_ERR_CRC;
    }

    if (typeOf(frame[0]) == kErrorFrameType) {
        // The pad's code is returned as it is; an error frame without a code,
        // or with code 0, must not read as success.
        const uint8_t code = payloadLength != 0 ? payload[0] : 0;
        WLC_LOGE("Received error %02x\n", code);
        return code != 0 ? code : WLC_ERR_INVALID;
    }
    *length = payloadLength;
    return WLC_OK;
}

}  // namespace wlc
