// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "platform/properties.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/platform_face.h"

#ifdef WLC_ANDROID_FACE
#include <cutils/properties.h>
#endif

namespace wlc {

#ifdef WLC_ANDROID_FACE

int propertyGet(const char *name, char *value, const char *defaultValue) {
    // Callers size their buffers by kPropertyValueMax, while property_get may fill
    // PROPERTY_VALUE_MAX bytes, so a mismatch has to stop the build.
    static_assert(kPropertyValueMax == PROPERTY_VALUE_MAX, "property buffer size");
    return property_get(name, value, defaultValue);
}

#else

namespace {

// Longest property name that Android accepts, terminating NUL included.
constexpr size_t kPropertyKeyMax = 128;

void environmentName(const char *name, char (&out)[kPropertyKeyMax]) {
    size_t i = 0;
    // Stops after 127 characters, which keeps the last element free for the NUL; a longer name is
    // cut.
    for (; name[i] != '\0' && i < kPropertyKeyMax - 1; ++i) {
        char c = name[i];
        // toupper is undefined for negative values other than EOF, hence the cast where char is
        // signed.
        out[i] = (c == '.') ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    out[i] = '\0';
}

}  // namespace

int propertyGet(const char *name, char *value, const char *defaultValue) {
    char variable[kPropertyKeyMax];
    environmentName(name, variable);
    const char *source = getenv(variable);
    // A variable set to nothing counts as unset. With a null default as well, the result is an
    // empty string and length 0.
    if (source == nullptr || source[0] == '\0') source = defaultValue;
    if (source == nullptr) source = "";

    // One byte is kept for the NUL: a 100-character setting is stored as its first 91 characters,
    // and 91 is returned.
    size_t length = strnlen(source, kPropertyValueMax - 1);
    memcpy(value, source, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

#endif

}  // namespace wlc
