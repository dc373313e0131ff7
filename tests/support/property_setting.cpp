// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/property_setting.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform_face.h"

#ifdef WLC_ANDROID_FACE
#include "support/property_table.h"
#endif

namespace wlctest {

#ifdef WLC_ANDROID_FACE

void setProperty(const char *name, const char *value) { setTableProperty(name, value); }

#else

void setProperty(const char *name, const char *value) {
    std::string variable;
    for (const char *c = name; *c != '\0'; ++c) {
        variable += *c == '.' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    }
    if (value == nullptr) {
        unsetenv(variable.c_str());
    } else if (setenv(variable.c_str(), value, 1) != 0) {
        ADD_FAILURE() << "cannot set " << variable;
    }
}

#endif

}  // namespace wlctest
