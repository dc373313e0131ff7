// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/temp_path.h"

#include <cstdlib>

namespace wlctest {

// Builds the pattern from TMPDIR, taking an empty value as unset, since it would otherwise yield
// "/name-XXXXXX" in the root directory.
std::string tempPattern(const char *name) {
    const char *dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') {
#ifdef __ANDROID__
        dir = "/data/local/tmp";
#else
        dir = "/tmp";
#endif
    }
    return std::string(dir) + "/" + name + "-XXXXXX";
}

}  // namespace wlctest
