// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/property_table.h"

#include "platform/platform_face.h"

#ifdef WLC_ANDROID_FACE

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include <cutils/properties.h>

namespace {

// Looked up by the caller's text itself (std::less<>): property_get takes
// no heap, as cases run set-up with the allocator exhausted.
using PropertyTable = std::map<std::string, std::string, std::less<>>;

PropertyTable &table() {
    static PropertyTable properties;
    return properties;
}

// Copies at most PROPERTY_VALUE_MAX - 1 characters and the NUL.
int store(char *value, const char *text) {
    size_t length = strnlen(text, PROPERTY_VALUE_MAX - 1);
    memcpy(value, text, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace

// Defined in the test program, this one takes the place of libcutils'.
extern "C" int property_get(const char *key, char *value, const char *default_value) {
    auto found = key != nullptr ? table().find(key) : table().end();
    if (found != table().end() && !found->second.empty()) return store(value, found->second.c_str());
    if (default_value != nullptr) return store(value, default_value);
    value[0] = '\0';
    return 0;
}

namespace wlctest {

void setTableProperty(const char *name, const char *value) {
    if (value == nullptr) {
        auto found = table().find(name);
        if (found != table().end()) table().erase(found);
    } else {
        table()[name] = value;
    }
}

void clearTableProperties() { table().clear(); }

}  // namespace wlctest

#endif  // WLC_ANDROID_FACE
