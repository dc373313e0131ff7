// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// cutils/properties.h takes the limits of a property's name and value from
// the C library's system property interface, which only a device's C
// library has. These are the two limits, for building the library's
// Android face on a host; the tests' property table serves the values
// (support/property_table.cpp).

#define PROP_NAME_MAX  32
#define PROP_VALUE_MAX 92
