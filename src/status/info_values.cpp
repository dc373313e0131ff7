// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The charger's five capability values and the fan-level hint.

#include <cstdlib>

#include "platform/export.h"
#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"

using namespace wlc;

namespace {

// Decimal text as strtoll reads it (leading blanks and a sign accepted,
// digits up to the first other character), cut to its low 32 bits. strtol
// would do this only where long has 64 bits: with a 32-bit long it
// saturates, so "2147483648" would give 2147483647 on 32-bit ARM and
// -2147483648 on arm64. False when no digit was read.
bool parseLow32(const char *text, int32_t *value) {
    char *end = nullptr;
    const long long parsed = strtoll(text, &end, 10);
    if (end == text) return false;
    *value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(parsed)));
    return true;
}

}  // namespace

extern "C" WLC_EXPORT WlcStatus getWlcInfo(WlcInfoId index, int32_t *value) {
    if (index >= kInfoCount) return WLC_ERR_NOT_SUPPORTED;
    if (value == nullptr) return WLC_ERR_INVALID;
    AttributeStream file(infoPath(index), "r");
    if (!file.isOpen()) return WLC_ERR_NOT_SUPPORTED;
    LineBuffer text;
    if (!file.readLine(text)) return WLC_ERR_NOT_SUPPORTED;

    int32_t parsed = 0;
    if (!parseLow32(text, &parsed)) return WLC_ERR_INVALID;
    *value = parsed;
    return WLC_OK;
}

extern "C" WLC_EXPORT WlcStatus getFanLevelHint(int32_t *level) {
    if (level == nullptr) return WLC_ERR_INVALID;
    const char *path = attributePaths().fan_level;
    if (!attributeExists(path)) return WLC_ERR_NOT_FOUND;
    AttributeStream file(path, "r");
    if (!file.isOpen()) return WLC_ERR_INVALID;
    LineBuffer text;
    if (!file.readLine(text)) {
        WLC_LOGE("Error reading fan level\n");
        return WLC_ERR_IO;
    }
    file.close();

    // Read as the info values are: sscanf's "%d" leaves a level beyond
    // 32 bits undefined.
    int32_t parsed = 0;
    if (!parseLow32(text, &parsed)) return WLC_ERR_INVALID;
    *level = parsed;
    WLC_LOGD("get fan level: %d\n", parsed);
    return WLC_OK;
}
