// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Proprietary and bidirectional requests: a payload in a frame out, the
// answer frame checked and its payload back to the caller.

#include <cstring>

#include "framing/packet_frame.h"
#include "platform/export.h"
#include "platform/log.h"
#include "platform/trace.h"
#include "requests/wpc_ready.h"
#include "transport/data_request.h"
#include "transport/packet_transfer.h"

using namespace wlc;

namespace {

// The answer frame must fit the caller's buffer once its 3 bytes of framing
// are taken off. Frames of 1 or 2 bytes pass, for the frame check to refuse
// them as too short.
WlcStatus checkAnswerFits(size_t received, const size_t *responseLength) {
    if (responseLength == nullptr) return WLC_OK;
    if (received > kFrameOverhead && received - kFrameOverhead > *responseLength) {
        WLC_LOGE("Rxlen too large: %02hx len=%02zx\n", static_cast<unsigned short>(received),
                 *responseLength);
        return WLC_ERR_INVALID;
    }
    return WLC_OK;
}

// Checks the answer frame and copies its payload when the caller asked for
// it and it fits.
WlcStatus unwrapAnswer(const uint8_t *frame, size_t received, uint8_t *payload, uint8_t *response,
                       size_t *responseLength) {
    WlcStatus status = handleOrvelPacket(frame, &received, payload);
    if (status == WLC_OK && response != nullptr && responseLength != nullptr && *responseLength >= received) {
        memcpy(response, payload, received);
        *responseLength = received;
    }
    return status;
}

}  // namespace

extern "C" WLC_EXPORT WlcStatus sendPropRequest(uint8_t type, const uint8_t *data, size_t length,
                                                uint8_t *response, size_t *responseLength,
                                                int32_t timeoutMs) {
    TraceSlice trace("sendPropRequest");
    WlcStatus status = checkWpcReady();
    if (status != WLC_OK) return status;

    uint8_t frame[WLC_BUFFER_SIZE] = {};
    uint8_t payload[WLC_BUFFER_SIZE] = {};
    size_t received = WLC_BUFFER_SIZE;

    size_t frameLength = length;
    status = prepareOrvelPacket(type, data, &frameLength, frame);
    if (status != WLC_OK) return status;

    status = sendDataRequest(WLC_STREAM_PROP, frame, frameLength, &received, timeoutMs);
    if (status != WLC_OK) return status;

    status = checkAnswerFits(received, responseLength);
    if (status != WLC_OK) return status;
    return unwrapAnswer(frame, received, payload, response, responseLength);
}

extern "C" WLC_EXPORT WlcStatus sendBidiRequest(uint8_t type, const uint8_t *data, size_t length,
                                                uint8_t *response, size_t *responseLength) {
    TraceSlice trace("sendBidiRequest");
    uint8_t frame[WLC_BUFFER_SIZE] = {};
    uint8_t payload[WLC_BUFFER_SIZE] = {};

    waitForNextRequest();
    if (drainRxData() != WLC_OK) return WLC_ERR_IO;

    size_t frameLength = length;
    WlcStatus status = prepareOrvelPacket(type, data, &frameLength, frame);
    if (status != WLC_OK) return status;

    status = sendPacket(frame, frameLength, WLC_TRANSFER_TIMEOUT_MS);
    if (status != WLC_OK) return status;
    size_t received = WLC_BUFFER_SIZE;
    status = receivePacket(frame, &received, WLC_TRANSFER_TIMEOUT_MS);
    if (status != WLC_OK) return status;

    // A bidirectional answer that does not fit leaves the pacing deadline
    // where it was; every checked answer moves it.
    status = checkAnswerFits(received, responseLength);
    if (status != WLC_OK) return status;
    status = unwrapAnswer(frame, received, payload, response, responseLength);
    scheduleNextRequest();
    return status;
}
