// Firmware-update parameters, handed to the driver as one line of decimals.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/export.h"
#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"

using namespace wlc;

namespace {

// Twelve numbers of at most 11 characters each, with their separators.
constexpr size_t kFwTextSize = 160;

void formatFwUpdateText(const FwUpdateData &data, bool longForm, char (&text)[kFwTextSize]) {
    const uint8_t *b = data.bytes;
    const int32_t *w = data.words;
    if (longForm) {
        snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d %d %d %d", b[0], b[1], b[2], b[3], b[4], b[5],
                 w[0], w[1], w[2], w[3], w[4], w[5]);
    } else {
        snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d", b[0], b[1], b[2], b[3], b[4], b[5], w[0], w[1]);
    }
}

}  // namespace

extern "C" WLC_EXPORT WlcStatus uploadFwUpdateData(const FwUpdateData *data, uint32_t flags) {
    if (data == nullptr) return WLC_ERR_INVALID;
    const char *path = attributePaths().fwupdate_data;
    AttributeStream file(path, "w");
    if (!file.isOpen()) {
        int error = errno;
        WLC_LOGE("Failed to open %s, err %d: %s\n", displayPath(path), error, strerror(error));
        return WLC_ERR_IO;
    }
    char text[kFwTextSize];
    formatFwUpdateText(*data, (flags & WLC_FWUPDATE_LONG) != 0, text);

    errno = 0;
    int result = fprintf(file.get(), "%s", text);
    int error = 0;
    bool stored = file.closeStore(result >= 0, &error);
    WLC_LOGD("upload fwupdate data: %s, ret:%d\n", text, result);
    if (!stored) {
        logRefusedStore(path, error);
        return WLC_ERR_IO;
    }
    return WLC_OK;
}
