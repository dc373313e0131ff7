// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "wall_clock.h"

#include <cstdio>
#include <ctime>

namespace wlcctl {

std::string wallClockTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char date[32];
    char offset[8];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    strftime(offset, sizeof offset, "%z", &local);  // "+0100"
    char text[64];
    // strftime gives the offset without a colon, so "+0100" is split into "+01" and "00" around
    // one. Milliseconds are cut, not rounded: 123999999 ns gives 123.
    std::snprintf(text, sizeof text, "%s.%03ld%.3s:%.2s", date, now.tv_nsec / 1000000L, offset, offset + 3);
    return text;
}

}  // namespace wlcctl
