// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Authentication traffic: the caller's message goes out unframed on the
// authentication stream and the pad's answer comes back byte for byte.

#include <cstring>

#include "platform/export.h"
#include "platform/log.h"
#include "platform/trace.h"
#include "requests/wpc_ready.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"
#include "setup/attribute_store.h"
#include "transport/data_request.h"

using namespace wlc;

namespace {

bool isAuthRequestType(int32_t type) { return type >= 25 && type <= 27; }

}  // namespace

extern "C" WLC_EXPORT WlcStatus sendWpcAuthRequest(int32_t type, const uint8_t *data, size_t length,
                                                   uint8_t *response, size_t *responseLength,
                                                   int32_t timeoutMs) {
    TraceSlice trace("sendWpcAuthRequest");
    if (!isAuthRequestType(type)) {
        WLC_LOGE("Invalid type: %02x\n", type);
        return WLC_ERR_INVALID;
    }
    // Needed even when the caller passes no response buffer, because the answer's size is checked
    // against it below.
    if (responseLength == nullptr) return WLC_ERR_INVALID;

    WlcStatus status = checkWpcReady();
    if (status != WLC_OK) return status;

    // Must come before the copy, since message holds exactly WLC_BUFFER_SIZE bytes.
    if (length > WLC_BUFFER_SIZE) {
        WLC_LOGE("Data too long: %04zx\n", length);
        return WLC_ERR_INVALID;
    }
    if (data == nullptr && length != 0) {
        WLC_LOGE("No data for length: %04zx\n", length);
        return WLC_ERR_INVALID;
    }

    // One buffer serves both directions: the request goes out from it and the answer is read back
    // into it, so the caller's data is never written to.
    uint8_t message[WLC_BUFFER_SIZE] = {};
    if (length != 0) memcpy(message, data, length);

    size_t received = WLC_BUFFER_SIZE;
    status = sendDataRequest(WLC_STREAM_AUTH, message, length, &received, timeoutMs);
    if (status != WLC_OK) return status;

    // On entry *responseLength is the caller's capacity. An answer of 10 bytes against a capacity
    // of 4 is refused whole, with nothing copied and the 4 left in place. The test runs before the
    // null check on response, so it binds callers without a buffer too.
    if (received > *responseLength) {
        WLC_LOGE("Rxlen too large: %02hx len=%02zx\n", static_cast<unsigned short>(received),
                 *responseLength);
        return WLC_ERR_INVALID;
    }
    // The exchange still succeeds without a buffer, but *responseLength then keeps the caller's
    // value and not the answer's length.
    if (response == nullptr) return WLC_OK;
    *responseLength = received;
    memcpy(response, message, received);
    return WLC_OK;
}

// Writes "1" to authstart, then opens it again and maps its first character to a status. An
// attribute that cannot be opened, for the store or for the read, gives WLC_OK.
extern "C" WLC_EXPORT WlcStatus setAuthStart(void) {
    // The answer is read back, so the store's own outcome is not examined.
    constexpr StoreRule kStartRule{"w", StoreBuffering::kStream, StoreCheck::kNone,
                                   OpenFailureLog::kCannotOpenAuthstart};
    const char *path = attributePaths().authstart;
    if (storeAttributeText(path, kStartRule, "1").outcome == StoreOutcome::kNotOpened) return WLC_OK;
    AttributeStream answer(path, "rb");
    if (!answer.isOpen()) {
        WLC_LOGW("Cannot open authstart path: %s\n", displayPath(path));
        return WLC_OK;
    }
    // An empty attribute or a failed read gives EOF, which lands in the default case as
    // WLC_ERR_IO.
    switch (answer.readChar()) {
    case '1':
    case 'Y': return WLC_OK;
    case 'B': return WLC_ERR_BUSY;
    default: return WLC_ERR_IO;
    }
}
