// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// A program may define functions of its own under the names the library
// exports (crc8 is a common name). The library's own calls must still reach
// its own code: this program, linked against the shared library, defines a
// crc8 and an isDevicePresent that give wrong answers and counts their calls.

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/driver_dir.h"
#include "wlcproto.h"

namespace {

int ownCrc8Calls = 0;
int ownPresenceCalls = 0;

}  // namespace

extern "C" uint8_t crc8(uint8_t, const uint8_t *, uint32_t) {
    ++ownCrc8Calls;
    return 0x00;
}

// Says "no charger" with a status the library never gives for it.
extern "C" WlcStatus isDevicePresent(uint8_t *, uint32_t *) {
    ++ownPresenceCalls;
    return WLC_ERR_NOT_FOUND;
}

namespace {

// The test means nothing unless the dynamic linker would hand these
// definitions to the library, as it does for any program that exports them.
TEST(InterposedNames, ProgramDefinitionsComeFirstInTheProcess) {
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "crc8"), reinterpret_cast<void *>(&crc8));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "isDevicePresent"), reinterpret_cast<void *>(&isDevicePresent));
}

// The request frame and the check of its answer both carry the library's
// CRC: 0x9C over 25 02 01 02, and 0xF7 closing the answer.
TEST(InterposedNames, FramesCarryTheLibrarysCrc) {
    wlctest::DriverDir driver;
    driver.write("txdone", "1");
    driver.write("rxdone", "1");
    driver.write("rxlen", "6\n");
    driver.write("rxdata", std::string("\x25\x03\xAA\xBB\xCC\xF7", 6));
    ASSERT_EQ(driver.init(), 0);

    const uint8_t payload[] = {0x01, 0x02};
    uint8_t response[16] = {};
    size_t responseLength = sizeof response;
    EXPECT_EQ(sendPropRequest(0x05, payload, sizeof payload, response, &responseLength, 100), WLC_OK);
    EXPECT_EQ(driver.read("txdata"), std::string("\x25\x02\x01\x02\x9C", 5));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(response), responseLength), "\xAA\xBB\xCC");
    EXPECT_EQ(ownCrc8Calls, 0);
}

// setFeature's presence check is the library's own reading of the serial.
TEST(InterposedNames, SetFeatureChecksPresenceItself) {
    const struct {
        const char *name;
        const char *serial;  // nullptr: no serial_number attribute
        WlcStatus status;
        const char *features;
    } cases[] = {
        {"charger present", "12345678\n", WLC_OK, "10:1"},
        {"no charger", nullptr, WLC_ERR_IO, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wlctest::DriverDir driver;
        if (c.serial != nullptr) driver.writePowerSupply("serial_number", c.serial);
        driver.write("features", "");
        ASSERT_EQ(driver.init(), 0);
        EXPECT_EQ(setFeature(0x10, 0x1), c.status);
        EXPECT_EQ(driver.read("features"), c.features);
    }
    EXPECT_EQ(ownPresenceCalls, 0);
}

}  // namespace
