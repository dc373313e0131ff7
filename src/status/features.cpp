// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Feature values: opaque 64-bit identifier and value pairs, "id:value" in hex.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/export.h"
#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"
#include "setup/attribute_store.h"
#include "status/identity.h"

using namespace wlc;

namespace {

// One "id:value" piece: two hex numbers as strtoull reads them (leading
// blanks, a sign, a 0x prefix), joined by a colon. A number beyond 64 bits
// makes no pair: sscanf would leave its value undefined.
bool parsePair(const char *piece, uint64_t *id, uint64_t *value) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long parsedId = strtoull(piece, &end, 16);
    if (end == piece || errno == ERANGE || *end != ':') return false;
    const char *valueText = end + 1;
    const unsigned long long parsedValue = strtoull(valueText, &end, 16);
    if (end == valueText || errno == ERANGE) return false;
    *id = parsedId;
    *value = parsedValue;
    return true;
}

}  // namespace

extern "C" WLC_EXPORT WlcStatus setFeature(uint64_t feature, uint64_t value) {
    const char *path = attributePaths().features;
    if (!attributeExists(path)) {
        WLC_LOGE("Cannot find %s\n", displayPath(path));
        return WLC_ERR_NOT_FOUND;
    }
    uint8_t type = 0;
    uint32_t serial = 0;
    WlcStatus status = readDevicePresence(&type, &serial);
    if (status != WLC_OK) return status;

    // An attribute that exists but cannot be opened is an invalid one here.
    constexpr StoreRule kFeatureRule{"w", StoreBuffering::kStream, StoreCheck::kWriteAndClose,
                                     OpenFailureLog::kCannotOpenForWrite};
    return writeAttributeText(path, kFeatureRule, WLC_ERR_INVALID, "%" PRIx64 ":%" PRIx64, feature, value);
}

extern "C" WLC_EXPORT WlcStatus getFeature(uint64_t feature, uint64_t *value) {
    if (value == nullptr) return WLC_ERR_INVALID;
    const char *path = attributePaths().features;
    if (!attributeExists(path)) return WLC_ERR_NOT_FOUND;
    AttributeStream features(path, "r");
    if (!features.isOpen()) return WLC_ERR_INVALID;

    // Each read takes at most 19 characters, so a longer line is examined in
    // pieces, each on its own.
    LineBuffer piece;
    while (features.readLine(piece)) {
        uint64_t id = 0;
        uint64_t found = 0;
        if (parsePair(piece, &id, &found) && id == feature) {
            *value = found;
            return WLC_OK;
        }
    }
    // The end of the attribute means the feature is not set; a failed read
    // means we do not know.
    if (ferror(features.get())) return WLC_ERR_IO;
    *value = 0;
    return WLC_OK;
}
