// The charger's five capability values and the fan-level hint.

#include <cstdio>
#include <cstdlib>

#include "platform/export.h"
#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"

using namespace wlc;

extern "C" WLC_EXPORT WlcStatus getWlcInfo(WlcInfoId index, int32_t *value) {
    if (index >= kInfoCount) return WLC_ERR_NOT_SUPPORTED;
    if (value == nullptr) return WLC_ERR_INVALID;
    AttributeStream file(infoPath(index), "r");
    if (!file.isOpen()) return WLC_ERR_NOT_SUPPORTED;
    LineBuffer text;
    if (!file.readLine(text)) return WLC_ERR_NOT_SUPPORTED;

    char *end = nullptr;
    long parsed = strtol(text, &end, 10);
    if (end == text) return WLC_ERR_INVALID;
    *value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(parsed)));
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

    int parsed = 0;
    if (sscanf(text, "%d", &parsed) != 1) return WLC_ERR_INVALID;
    *level = parsed;
    WLC_LOGD("get fan level: %d\n", parsed);
    return WLC_OK;
}
