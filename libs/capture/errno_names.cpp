// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// errno names as strace prints them ("EBUSY") and back.
#include <cerrno>
#include <cstring>

#include "capture_log.h"

namespace capture {

int errnoFromName(const std::string &name) {
    // The kernel's restart codes show when a signal interrupted a call; the
    // caller saw EINTR (or a restart it cannot tell from one).
    if (name.rfind("ERESTART", 0) == 0) return EINTR;
    if (name == "ENOTSUP") return ENOTSUP;
    for (int e = 1; e < 256; ++e) {
        const char *known = strerrorname_np(e);
        if (known && name == known) return e;
    }
    if (name.size() > 1 && name[0] == 'E') {
        int e = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9' || e > 100000) return 0;
            e = e * 10 + (name[i] - '0');
        }
        return e;
    }
    return 0;
}

std::string errnoToName(int error) {
    const char *known = error > 0 ? strerrorname_np(error) : nullptr;
    return known ? known : "E" + std::to_string(error);
}

}  // namespace capture
