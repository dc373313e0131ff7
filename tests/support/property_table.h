// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// System properties for the library's Android face under test: a table in
// the test process, and the property_get that reads it (declared by
// cutils/properties.h) in place of libcutils' own. On a device this keeps
// the cases off the real properties; on a host, whose C library has no
// system properties and whose libcutils has no property_get, it is the only
// one. property_get keeps its rules: at most PROPERTY_VALUE_MAX - 1
// characters and a NUL are stored, and an unset or empty property gives
// the default. Empty with the host face.

namespace wlctest {

// Sets property @p name to @p value; a null @p value removes it. A value of
// any length is kept, so that a case can show the cut property_get makes.
void setTableProperty(const char *name, const char *value);

// Removes every property.
void clearTableProperties();

}  // namespace wlctest
