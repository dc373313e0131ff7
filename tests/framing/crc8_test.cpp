// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "wlcproto.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct CrcCase {
    const char *name;
    uint8_t init;
    std::vector<uint8_t> data;
    uint8_t expected;
};

std::vector<uint8_t> ascii(const char *text) { return std::vector<uint8_t>(text, text + strlen(text)); }

TEST(Crc8, KnownValues) {
    // The single-byte rows show the polynomial: 0x01 shifted eight times reaches 0x100, and the
    // carry folds back as 0x07. Starting from 0xFF with data 0x00 gives the same result as 0x00
    // with data 0xFF.
    const CrcCase cases[] = {
        {"check string, SMBus init", 0x00, ascii("123456789"), 0xF4},
        {"check string, frame init", 0xFF, ascii("123456789"), 0xFB},
        {"abc, SMBus init", 0x00, ascii("abc"), 0x5F},
        {"abc, frame init", 0xFF, ascii("abc"), 0x74},
        {"single 0x01", 0x00, {0x01}, 0x07},
        {"single 0x80", 0x00, {0x80}, 0x89},
        {"single 0x00 from 0xFF", 0xFF, {0x00}, 0xF3},
        {"frame header and payload", 0xFF, {0x25, 0x02, 0x01, 0x02}, 0x9C},
    };
    for (const CrcCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crc8(c.init, c.data.data(), static_cast<uint32_t>(c.data.size())), c.expected);
    }
}

TEST(Crc8, EmptyInputReturnsInitialValueWithoutReadingData) {
    // The null pointer makes any read of the data crash the test.
    EXPECT_EQ(crc8(0xFF, nullptr, 0), 0xFF);
    EXPECT_EQ(crc8(0x3C, nullptr, 0), 0x3C);
}

TEST(Crc8, CarriesOverSplitInput) {
    const uint8_t head[] = {0x25, 0x02};
    const uint8_t tail[] = {0x01, 0x02};
    const uint8_t partial = crc8(0xFF, head, sizeof head);
    // 0x36 is the CRC of the two header bytes alone. Passed on as the initial value for the rest,
    // it must give 0x9C, the same as the unsplit frame in KnownValues.
    EXPECT_EQ(partial, 0x36);
    EXPECT_EQ(crc8(partial, tail, sizeof tail), 0x9C);
}

// The bitwise loop must agree with the 16-bit register form of the same
// CRC over every single byte and initial value.
TEST(Crc8, MatchesSixteenBitRegisterForm) {
    for (unsigned init = 0; init < 256; ++init) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            uint32_t reg = (init << 8) ^ (byte << 8);
            for (int bit = 0; bit < 8; ++bit) {
                reg <<= 1;
                // 0x10700 is 0x107 moved up eight bits: it clears the carry and folds 0x07 into
                // the high byte. For init 0 and byte 0x80, the first shift gives 0x10000, which
                // becomes 0x0700; seven more shifts end at 0x8900, the 0x89 of KnownValues.
                if (reg & 0x10000) reg ^= 0x10700;
            }
            const uint8_t data = static_cast<uint8_t>(byte);
            ASSERT_EQ(crc8(static_cast<uint8_t>(init), &data, 1), static_cast<uint8_t>(reg >> 8))
                << "init " << init << " byte " << byte;
        }
    }
}

}  // namespace
