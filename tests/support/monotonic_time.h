// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The monotonic clock as the tests measure waits with it.

namespace wlctest {

// Milliseconds, with their fraction.
double monotonicMs();

// Nanoseconds.
long long monotonicNs();

}  // namespace wlctest
