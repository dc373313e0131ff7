// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Wall-clock timestamps for output lines that a user lines up with other
// logs (logcat, the driver's dmesg).
#pragma once

#include <string>

namespace wlcctl {

// Local time now, ISO 8601 with milliseconds and the UTC offset:
// "2026-12-31T09:03:25.123+01:00".
std::string wallClockTimestamp();

}  // namespace wlcctl
