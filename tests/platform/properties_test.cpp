// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "platform/properties.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform_face.h"

#ifdef WLC_ANDROID_FACE
#include "support/property_table.h"
#endif

namespace {

using wlc::kPropertyValueMax;
using wlc::propertyGet;

// Room past the property buffer, to see that nothing is written beyond it.
constexpr size_t kGuard = 16;

struct Reading {
    std::string value;
    int length;
    bool guardIntact;
};

Reading read(const char *name, const char *defaultValue) {
    char buffer[kPropertyValueMax + kGuard];
    memset(buffer, '#', sizeof buffer);
    Reading reading;
    reading.length = propertyGet(name, buffer, defaultValue);
    reading.value = std::string(buffer, strnlen(buffer, kPropertyValueMax));
    reading.guardIntact = true;
    for (size_t i = kPropertyValueMax; i < sizeof buffer; ++i)
        reading.guardIntact &= buffer[i] == '#';
    return reading;
}

#ifndef WLC_ANDROID_FACE

// The host face: environment variables.
TEST(Properties, NameMapsToUpperCaseVariableWithUnderscores) {
    struct Case {
        const char *property;
        const char *variable;
    };
    const Case cases[] = {
        {"vendor.veltra.wlc.dev_dir", "VENDOR_VELTRA_WLC_DEV_DIR"},
        {"vendor.veltra.wlc.psp_dir", "VENDOR_VELTRA_WLC_PSP_DIR"},
        {"vendor.veltra.batt.psp_dir", "VENDOR_VELTRA_BATT_PSP_DIR"},
        {"Ro.Mixed-Case.9", "RO_MIXED-CASE_9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        const std::string value = std::string("/from/") + c.variable;
        setenv(c.variable, value.c_str(), 1);
        // The property's own spelling is not an environment variable.
        setenv(c.property, "/wrong", 1);
        Reading reading = read(c.property, "/default");
        EXPECT_EQ(reading.value, value);
        EXPECT_EQ(reading.length, static_cast<int>(value.size()));
        unsetenv(c.variable);
        unsetenv(c.property);
    }
}

TEST(Properties, UnsetOrEmptyGivesDefault) {
    struct Case {
        const char *name;
        const char *environment;  // nullptr: unset
        const char *defaultValue;
        const char *expected;
    };
    const Case cases[] = {
        {"unset", nullptr, "/sys/class/power_supply/wireless", "/sys/class/power_supply/wireless"},
        {"empty", "", "/sys/class/power_supply/battery", "/sys/class/power_supply/battery"},
        {"blank is a value", " ", "/default", " "},
        {"unset, no default", nullptr, nullptr, ""},
        {"empty, empty default", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment == nullptr) {
            unsetenv("VENDOR_VELTRA_WLC_PSP_DIR");
        } else {
            setenv("VENDOR_VELTRA_WLC_PSP_DIR", c.environment, 1);
        }
        Reading reading = read("vendor.veltra.wlc.psp_dir", c.defaultValue);
        EXPECT_EQ(reading.value, c.expected);
        EXPECT_EQ(reading.length, static_cast<int>(strlen(c.expected)));
        EXPECT_TRUE(reading.guardIntact);
    }
}

// A property value holds at most 91 characters and its NUL; the same cap
// applies to a long default.
TEST(Properties, TakesAtMostNinetyOneCharacters) {
    const std::string longText(200, 'p');
    for (size_t size : {size_t{90}, size_t{91}, size_t{92}, size_t{200}}) {
        SCOPED_TRACE(size);
        const std::string source = longText.substr(0, size);
        const std::string expected = source.substr(0, 91);

        setenv("VENDOR_VELTRA_WLC_DEV_DIR", source.c_str(), 1);
        Reading fromEnvironment = read("vendor.veltra.wlc.dev_dir", "/default");
        EXPECT_EQ(fromEnvironment.value, expected);
        EXPECT_EQ(fromEnvironment.length, static_cast<int>(expected.size()));
        EXPECT_TRUE(fromEnvironment.guardIntact);

        unsetenv("VENDOR_VELTRA_WLC_DEV_DIR");
        Reading fromDefault = read("vendor.veltra.wlc.dev_dir", source.c_str());
        EXPECT_EQ(fromDefault.value, expected);
        EXPECT_TRUE(fromDefault.guardIntact);
    }
}

#else  // WLC_ANDROID_FACE

// The Android face: property_get, here served by the tests' property table.
TEST(AndroidProperties, ValueOrDefaultOfAtMostNinetyOneCharacters) {
    const std::string longText(200, 'p');
    const std::string chars90 = longText.substr(0, 90);
    const std::string chars91 = longText.substr(0, 91);
    const std::string chars92 = longText.substr(0, 92);
    struct Case {
        const char *name;
        const char *value;  // nullptr: unset
        const char *defaultValue;
        const std::string &expected;
    };
    const std::string set = "/vendor/wlc", blank = " ", none;
    const std::string wireless = "/sys/class/power_supply/wireless",
                      battery = "/sys/class/power_supply/battery";
    const Case cases[] = {
        {"set", set.c_str(), "/default", set},
        {"unset", nullptr, wireless.c_str(), wireless},
        {"empty", "", battery.c_str(), battery},
        {"blank is a value", blank.c_str(), "/default", blank},
        {"unset, no default", nullptr, nullptr, none},
        {"90 characters", chars90.c_str(), "/default", chars90},
        {"91 characters", chars91.c_str(), "/default", chars91},
        {"92 characters", chars92.c_str(), "/default", chars91},
        {"200 characters", longText.c_str(), "/default", chars91},
        {"default of 200", nullptr, longText.c_str(), chars91},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wlctest::setTableProperty("vendor.veltra.wlc.dev_dir", c.value);
        // Another property's value must not show through.
        wlctest::setTableProperty("vendor.veltra.wlc.psp_dir", "/wrong");
        Reading reading = read("vendor.veltra.wlc.dev_dir", c.defaultValue);
        EXPECT_EQ(reading.value, c.expected);
        EXPECT_EQ(reading.length, static_cast<int>(c.expected.size()));
        EXPECT_TRUE(reading.guardIntact);
    }
    wlctest::clearTableProperties();
}

#endif  // WLC_ANDROID_FACE

}  // namespace
