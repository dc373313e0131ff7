// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Marks the definition of a function of the public header. Everything else
// is hidden by the build's default visibility; the linker version script is
// the second fence.
#define WLC_EXPORT __attribute__((visibility("default")))
