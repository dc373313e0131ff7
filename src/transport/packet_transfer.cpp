// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transport/packet_transfer.h"

#include <cerrno>
#include <cstdlib>

#include "platform/log.h"
#include "platform/trace.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"
#include "setup/attribute_store.h"
#include "transport/done_flag.h"

namespace wlc {

namespace {

// How the driver refused a store.
WlcStatus statusForWriteError(int error) {
    switch (error) {
    case EBUSY: return WLC_ERR_BUSY;
    case EOPNOTSUPP: return WLC_ERR_NOT_SUPPORTED;
    default: return WLC_ERR_IO;
    }
}

// The raw bytes to txdata. A refused store is reported: announcing a length
// for data the driver did not take would send a corrupt frame.
WlcStatus writeTxData(const uint8_t *data, size_t length) {
    // The whole packet in one write: the driver takes each write as a store.
    constexpr StoreRule kTxDataRule{"wb", StoreBuffering::kWhole, StoreCheck::kWriteAndClose,
                                    OpenFailureLog::kCannotOpenForWrite};
    const char *path = attributePaths().txdata;
    const StoreResult result = storeAttributeBytes(path, kTxDataRule, data, length);
    switch (result.outcome) {
    case StoreOutcome::kStored: return WLC_OK;
    case StoreOutcome::kNotOpened: return WLC_ERR_IO;
    case StoreOutcome::kRefused: break;
    }
    logRefusedStore(path, result.error);
    return statusForWriteError(result.error);
}

// The length to txlen, which starts the transmission. The driver answers a
// length it cannot send now on the write call itself.
WlcStatus writeTxLength(size_t length) {
    constexpr StoreRule kTxLenRule{"wb", StoreBuffering::kUnbuffered, StoreCheck::kWrite,
                                   OpenFailureLog::kCannotOpenForWrite};
    const StoreResult result = storeAttributeText(attributePaths().txlen, kTxLenRule, "%zx", length);
    switch (result.outcome) {
    case StoreOutcome::kStored: return WLC_OK;
    case StoreOutcome::kNotOpened: return WLC_ERR_IO;
    case StoreOutcome::kRefused: break;
    }
    WLC_LOGE("Failed to write txlen: %lu, ret=%d, errno=%d\n", static_cast<unsigned long>(length),
             result.written, result.error);
    return statusForWriteError(result.error);
}

// The driver's count of received bytes, checked against @p capacity.
WlcStatus readRxLength(size_t capacity, unsigned short *received) {
    const char *path = attributePaths().rxlen;
    AttributeStream rxlen(path, "rb");
    if (!rxlen.isOpen()) {
        WLC_LOGE("Cannot open for read: %s\n", displayPath(path));
        return WLC_ERR_IO;
    }
    LineBuffer line;
    if (!rxlen.readLine(line)) {
        WLC_LOGE("Error reading rxlen\n");
        return WLC_ERR_IO;
    }
    rxlen.close();

    char *end = nullptr;
    // Only the low 16 bits of the count are meaningful. Parsed at 64 bits on
    // every ABI: strtoul saturates where long has 32 bits, which would turn
    // "4294967297" into 65535 instead of 1.
    unsigned short value = static_cast<unsigned short>(strtoull(line, &end, 10));
    if (end == line || value == 0 || value > capacity) {
        WLC_LOGE("Error parsing rxlen: %hu\n", value);
        return WLC_ERR_INVALID;
    }
    *received = value;
    return WLC_OK;
}

}  // namespace

WlcStatus sendPacket(const uint8_t *data, size_t length, int32_t timeoutMs) {
    WlcStatus status = writeTxData(data, length);
    if (status != WLC_OK) return status;
    status = writeTxLength(length);
    if (status != WLC_OK) return status;

    {
        TraceSlice wait(kFormattedName, "wait txdone, timeout %d ms", timeoutMs);
        status = pollFile(attributePaths().txdone, timeoutMs);
    }
    if (status != WLC_OK) {
        WLC_LOGE("Error waiting for txdone: %d\n", status);
        return status;
    }
    return WLC_OK;
}

WlcStatus receivePacket(uint8_t *buffer, size_t *length, int32_t timeoutMs) {
    WlcStatus status;
    {
        TraceSlice wait(kFormattedName, "wait rxdone, timeout %d ms", timeoutMs);
        status = pollFile(attributePaths().rxdone, timeoutMs);
    }
    if (status != WLC_OK) {
        WLC_LOGE("Error waiting for rx packet: %d\n", status);
        return status;
    }

    unsigned short expected = 0;
    status = readRxLength(*length, &expected);
    if (status != WLC_OK) return status;

    const char *path = attributePaths().rxdata;
    AttributeStream rxdata(path, "rb");
    if (!rxdata.isOpen()) {
        WLC_LOGE("Cannot open for read: %s\n", displayPath(path));
        return WLC_ERR_IO;
    }
    size_t got = fread(buffer, 1, expected, rxdata.get());
    rxdata.close();
    if (got < expected) {
        WLC_LOGE("Failed to read data, expected %hu, got %d\n", expected, static_cast<int>(got));
        return WLC_ERR_IO;
    }
    WLC_LOGD("Received %hu bytes: %02x ...\n", expected, buffer[0]);
    *length = expected;
    return WLC_OK;
}

}  // namespace wlc
