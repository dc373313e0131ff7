// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <cstdint>

namespace wlc {

// Monotonic time in whole milliseconds (the remainder dropped); 0, with an
// error logged, when the clock cannot be read. The one clock of the
// transport: the pacing deadline and the done-flag waits both read it.
uint64_t getMonotonicTimeMs();

}  // namespace wlc
