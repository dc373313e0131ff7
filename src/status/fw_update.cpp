// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Firmware-update parameters, handed to the driver as one line of decimals.

#include <cstdio>

#include "platform/export.h"
#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"
#include "setup/attribute_store.h"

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
        snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d", b[0], b[1], b[2], b[3], b[4], b[5], w[0],
                 w[1]);
    }
}

}  // namespace

extern "C" WLC_EXPORT WlcStatus uploadFwUpdateData(const FwUpdateData *data, uint32_t flags) {
    if (data == nullptr) return WLC_ERR_INVALID;
    constexpr StoreRule kFwUpdateRule{"w", StoreBuffering::kStream, StoreCheck::kWriteAndClose,
                                      OpenFailureLog::kFailedToOpen};
    // The record is read only once the attribute is open.
    struct Upload {
        const FwUpdateData *data;
        bool longForm;
        char text[kFwTextSize];
    } upload{data, (flags & WLC_FWUPDATE_LONG) != 0, {}};
    const char *path = attributePaths().fwupdate_data;
    const StoreResult result = storeAttribute(
        path, kFwUpdateRule,
        [](FILE *file, void *context) {
            auto *value = static_cast<Upload *>(context);
            formatFwUpdateText(*value->data, value->longForm, value->text);
            return fprintf(file, "%s", value->text);
        },
        &upload);
    if (result.outcome == StoreOutcome::kNotOpened) return WLC_ERR_IO;
    const char *text = upload.text;
    // The text and the write's result are logged before the verdict on the
    // store, refused or not.
    WLC_LOGD("upload fwupdate data: %s, ret:%d\n", text, result.written);
    if (result.outcome == StoreOutcome::kRefused) {
        logRefusedStore(path, result.error);
        return WLC_ERR_IO;
    }
    return WLC_OK;
}
