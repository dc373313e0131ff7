// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Sets a system property the way the library's face reads it: with the
// host face the environment variable made from its name ("a.b_c" -> A_B_C),
// with the Android face the host stand-in's property table.

namespace wlctest {

// The three directory properties.
constexpr const char *kDevDirProperty = "vendor.veltra.wlc.dev_dir";
constexpr const char *kPspDirProperty = "vendor.veltra.wlc.psp_dir";
constexpr const char *kBattDirProperty = "vendor.veltra.batt.psp_dir";

// Sets @p name to @p value; a null @p value unsets it. Fails the test when
// the value cannot be set.
void setProperty(const char *name, const char *value);

}  // namespace wlctest
