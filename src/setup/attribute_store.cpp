// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "setup/attribute_store.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/log.h"
#include "setup/attribute_file.h"

namespace wlc {

namespace {

void logOpenFailure(OpenFailureLog kind, const char *path, int error) {
    // One literal per message, so that -Wformat checks each.
    switch (kind) {
    case OpenFailureLog::kCannotOpenForWrite:
        WLC_LOGE("Cannot open for write: %s\n", displayPath(path));
        break;
    case OpenFailureLog::kCannotOpenForWriteWarning:
        WLC_LOGW("Cannot open for write: %s\n", displayPath(path));
        break;
    case OpenFailureLog::kCannotOpenCcreset:
        WLC_LOGE("Cannot open ccreset path: %s\n", displayPath(path));
        break;
    case OpenFailureLog::kCannotOpenAuthstart:
        WLC_LOGW("Cannot open authstart path: %s\n", displayPath(path));
        break;
    case OpenFailureLog::kFailedToOpen:
        WLC_LOGE("Failed to open %s, err %d: %s\n", displayPath(path), error, strerror(error));
        break;
    }
}

// Opens the attribute for a store by @p rule and sets its buffering; false,
// with the failed open logged and @p result filled in, when it cannot be
// opened.
bool beginStore(AttributeStream &attribute, const char *path, const StoreRule &rule, StoreResult *result) {
    if (!attribute.isOpen()) {
        const int error = errno;
        logOpenFailure(rule.openFailure, path, error);
        *result = {StoreOutcome::kNotOpened, error, -1};
        return false;
    }
    switch (rule.buffering) {
    case StoreBuffering::kStream: break;
    case StoreBuffering::kUnbuffered: attribute.setUnbuffered(); break;
    case StoreBuffering::kWhole: attribute.setFullyBuffered(); break;
    }
    // Cleared for the write, so that the error number read after it is
    // the write's own.
    errno = 0;
    return true;
}

// Closes the attribute after the write that gave @p written and judges the
// outcome by @p rule.
StoreResult finishStore(AttributeStream &attribute, const StoreRule &rule, int written) {
    StoreResult result{StoreOutcome::kStored, 0, written};
    switch (rule.check) {
    case StoreCheck::kNone: attribute.close(); break;
    case StoreCheck::kWrite:
        if (written < 0) {
            result.outcome = StoreOutcome::kRefused;
            result.error = errno;
        }
        attribute.close();
        break;
    case StoreCheck::kWriteAndClose:
        if (!attribute.closeStore(written >= 0, &result.error)) result.outcome = StoreOutcome::kRefused;
        break;
    }
    return result;
}

__attribute__((format(printf, 3, 0))) StoreResult storeAttributeTextV(const char *path, const StoreRule &rule,
                                                                      const char *format, va_list args) {
    AttributeStream attribute(path, rule.mode);
    StoreResult result{};
    if (!beginStore(attribute, path, rule, &result)) return result;
    const int written = vfprintf(attribute.get(), format, args);
    return finishStore(attribute, rule, written);
}

}  // namespace

StoreResult storeAttribute(const char *path, const StoreRule &rule, StoreWriter write, void *context) {
    AttributeStream attribute(path, rule.mode);
    StoreResult result{};
    if (!beginStore(attribute, path, rule, &result)) return result;
    const int written = write(attribute.get(), context);
    return finishStore(attribute, rule, written);
}

StoreResult storeAttributeText(const char *path, const StoreRule &rule, const char *format, ...) {
    va_list args;
    va_start(args, format);
    StoreResult result = storeAttributeTextV(path, rule, format, args);
    va_end(args);
    return result;
}

StoreResult storeAttributeBytes(const char *path, const StoreRule &rule, const uint8_t *data, size_t length) {
    struct Bytes {
        const uint8_t *data;
        size_t length;
    } bytes{data, length};
    return storeAttribute(
        path, rule,
        [](FILE *file, void *context) {
            const auto *value = static_cast<const Bytes *>(context);
            return value->length == 0 || fwrite(value->data, value->length, 1, file) == 1 ? 0 : -1;
        },
        &bytes);
}

WlcStatus writeAttributeText(const char *path, const StoreRule &rule, WlcStatus notOpened, const char *format,
                             ...) {
    va_list args;
    va_start(args, format);
    StoreResult result = storeAttributeTextV(path, rule, format, args);
    va_end(args);
    switch (result.outcome) {
    case StoreOutcome::kStored: return WLC_OK;
    case StoreOutcome::kNotOpened: return notOpened;
    case StoreOutcome::kRefused: break;
    }
    logRefusedStore(path, result.error);
    return WLC_ERR_IO;
}

}  // namespace wlc
