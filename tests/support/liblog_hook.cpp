// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/liblog_hook.h"

#include "platform/platform_face.h"

#ifdef WLC_ANDROID_FACE

#include <android/log.h>

namespace wlctest {

namespace {

LiblogHandler currentHandler = nullptr;

// The logger's shape differs between liblog versions: the one the host
// distribution ships hands over the message beside the entry's data
// (WLC_LIBLOG_LOGGER_DATA, found by the build); later ones put it inside.
#ifdef WLC_LIBLOG_LOGGER_DATA
void forward(const __android_logger_data *data, const char *message) {
    if (currentHandler != nullptr) currentHandler(data->priority, data->tag, message);
}
#else
void forward(const __android_log_message *entry) {
    if (currentHandler != nullptr) currentHandler(entry->priority, entry->tag, entry->message);
}
#endif

}  // namespace

void setLiblogHandler(LiblogHandler handler) {
    currentHandler = handler;
#ifdef __ANDROID__
    __android_log_set_logger(handler != nullptr ? forward : __android_log_logd_logger);
#else
    __android_log_set_logger(handler != nullptr ? forward : __android_log_stderr_logger);
#endif
}

}  // namespace wlctest

#endif  // WLC_ANDROID_FACE
