// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Every attribute the library uses: where it lives, the access it needs and
// its mode (from the tools' table of the driver, libs/wire), its text, which
// conformance tests check it and what the library does when it is not
// there. docs/driver-attributes.md is made from it (attributePage(); a test
// keeps the page current).
#pragma once

#include <string>
#include <vector>

#include "wire/driver_attributes.h"

namespace wlcctl::conformance {

enum class Directory { kDevice, kPowerSupply, kFanLevel };

// What the library does with the attribute (the tools' table's access).
using Access = wire::Access;

struct AttributeSpec {
    const char *name;
    Directory directory;
    Access access;
    bool optional;          // absence is a normal case for the library
    const char *withoutIt;  // what the library does when it cannot open it
    unsigned mode;          // as sysfs shows it: 0444 read-only, 0200 write-only, 0644 both
    const char *format;     // what the driver shows or takes
    const char *checkedBy;  // the conformance tests that check it, ", "-separated
};

const std::vector<AttributeSpec> &attributeTable();

// The names in @p entry's checkedBy.
std::vector<std::string> checkingTests(const AttributeSpec &entry);

// The Markdown tables of docs/driver-attributes.md: the attributes a driver
// must have, then those that may be missing.
std::string attributePage();

}  // namespace wlcctl::conformance
