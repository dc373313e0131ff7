// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The rules the table's users rely on: a role names one attribute; a role
// is its file name, "battery/" in front for the battery directory's, which
// is only ever the second place of an optional device attribute (the
// capture reader tells them apart by it, the fuzz target leaves it out).
// tests/facts ties the table to the library's paths table.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "wire/driver_attributes.h"

namespace {

TEST(WireDriverAttributes, RolesAreFileNamesAndSecondPlacesAreMarked) {
    std::set<std::string> roles;
    for (const wire::DriverAttribute &a : wire::kDriverAttributes) {
        SCOPED_TRACE(a.role);
        EXPECT_TRUE(roles.insert(a.role).second) << "a role named twice";
        EXPECT_EQ(wire::findAttribute(a.role), &a);
        if (!wire::isSecondPlace(a)) {
            EXPECT_EQ(std::string(a.role), a.file);
            continue;
        }
        EXPECT_EQ(std::string(a.role), std::string("battery/") + a.file);
        const wire::DriverAttribute *first = wire::findAttribute(a.file);
        ASSERT_NE(first, nullptr) << "a second place of no attribute";
        EXPECT_EQ(first->directory, wire::Directory::kDevice);
        EXPECT_TRUE(first->optional && a.optional);
        EXPECT_EQ(first->access, a.access);
    }
    EXPECT_EQ(wire::findAttribute("control/ctl"), nullptr);
}

}  // namespace
