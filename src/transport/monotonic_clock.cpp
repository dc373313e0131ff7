// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transport/monotonic_clock.h"

#include <ctime>

#include "platform/log.h"

namespace wlc {

uint64_t getMonotonicTimeMs() {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        WLC_LOGE("Error: clock_getime() failed!!\n");
        return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace wlc
