// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Which face the platform layer shows. The Android face takes system
// properties from property_get, writes the log through liblog and marks
// trace slices through libcutils' atrace; the host face reads properties
// from the environment, logs to stderr and marks nothing. Android builds
// take the Android face by __ANDROID__; a host build takes it with
// WLC_PLATFORM_ANDROID, against the AOSP headers and libraries that the
// host distribution packages, so that this face is compiled and tested off
// the device too.
#if defined(__ANDROID__) || defined(WLC_PLATFORM_ANDROID)
#define WLC_ANDROID_FACE 1
#endif
