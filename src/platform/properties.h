// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

namespace wlc {

// Size of a system property value, terminating NUL included.
constexpr int kPropertyValueMax = 92;

// Reads property @p name into @p value (kPropertyValueMax bytes). An unset
// or empty property gives @p defaultValue. Returns the length stored.
//
// With the Android face (platform_face.h) this is the system property, read
// by property_get. Otherwise NAME is read from the
// environment variable made by upper-casing it and turning each '.' into '_'
// ("vendor.veltra.wlc.dev_dir" -> VENDOR_VELTRA_WLC_DEV_DIR); at most
// kPropertyValueMax - 1 characters are taken.
int propertyGet(const char *name, char *value, const char *defaultValue);

}  // namespace wlc
