// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transport/data_request.h"

#include <cerrno>
#include <ctime>

#include "platform/log.h"
#include "platform/trace.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"
#include "setup/attribute_store.h"
#include "transport/monotonic_clock.h"
#include "transport/packet_transfer.h"

namespace wlc {

namespace {

// Monotonic time before which no request may start; 0 at load, so the first
// request never waits. Written by scheduleNextRequest(), read by
// waitForNextRequest().
uint64_t nextRequestTimeMs = 0;

// Announces the authentication type before authentication traffic. A store
// the driver refuses stops the request: the message must not go out under
// another type.
WlcStatus writeAuthType() {
    constexpr StoreRule kAuthTypeRule{"wb", StoreBuffering::kUnbuffered, StoreCheck::kWriteAndClose,
                                      OpenFailureLog::kCannotOpenForWrite};
    const char *path = attributePaths().authtype;
    if (!attributeExists(path)) return WLC_ERR_NOT_FOUND;
    return writeAttributeText(path, kAuthTypeRule, WLC_ERR_IO, "%x", WLC_STREAM_AUTH);
}

// Selects the stream where the driver offers one; optional, so a failed
// open is only a warning and the store's outcome is not examined.
void writeStreamType(uint32_t streamType) {
    constexpr StoreRule kStreamRule{"w", StoreBuffering::kUnbuffered, StoreCheck::kNone,
                                    OpenFailureLog::kCannotOpenForWriteWarning};
    const char *path = attributePaths().stream;
    if (!attributeExists(path)) return;
    storeAttributeText(path, kStreamRule, "%x", streamType);
}

}  // namespace

void waitForNextRequest() {
    const uint64_t now = getMonotonicTimeMs();
    if (now == 0 || nextRequestTimeMs <= now) return;
    const int32_t waitMs = static_cast<int32_t>(nextRequestTimeMs - now);
    if (waitMs < 0) return;

    TraceSlice trace(kFormattedName, "wait pacing, %d ms", waitMs);
    timespec remaining{};
    remaining.tv_sec = waitMs / 1000;
    remaining.tv_nsec = static_cast<long>(waitMs % 1000) * 1000000L;
    // A signal handler must not shorten the gap: sleep on for what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void scheduleNextRequest() { nextRequestTimeMs = getMonotonicTimeMs() + WLC_REQUEST_GAP_MS; }

WlcStatus drainRxData() {
    const char *path = attributePaths().rxdata;
    AttributeStream rxdata(path, "rb");
    if (!rxdata.isOpen()) {
        WLC_LOGE("Cannot open for read: %s\n", displayPath(path));
        return WLC_ERR_IO;
    }
    rxdata.readChar();
    return WLC_OK;
}

WlcStatus sendDataRequest(uint32_t streamType, uint8_t *buffer, size_t length, size_t *responseLength,
                          int32_t timeoutMs) {
    waitForNextRequest();

    int32_t transmitTimeoutMs = WLC_TRANSFER_TIMEOUT_MS;
    if (streamType == WLC_STREAM_AUTH) {
        WlcStatus status = writeAuthType();
        if (status != WLC_OK) return status;
        transmitTimeoutMs = WLC_AUTH_TX_TIMEOUT_MS;
    }
    if (drainRxData() != WLC_OK) return WLC_ERR_IO;
    writeStreamType(streamType);

    WlcStatus status = sendPacket(buffer, length, transmitTimeoutMs);
    if (status != WLC_OK) return status;
    status = receivePacket(buffer, responseLength, timeoutMs);
    if (status != WLC_OK) return status;

    scheduleNextRequest();
    return WLC_OK;
}

}  // namespace wlc
