// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The frame as the tools read it: what each field holds for a frame cut
// short, one with bytes after it, one of the error type. tests/facts holds
// the verdicts to the library's.

#include <string>

#include <gtest/gtest.h>

#include "wire/frame.h"
#include "wire/hex.h"

namespace {

std::string fromHex(const std::string &hex) {
    std::string bytes;
    EXPECT_TRUE(wire::decodeHex(hex, &bytes)) << hex;
    return bytes;
}

TEST(WireFrame, BuildsHeaderLengthPayloadAndCrc) {
    EXPECT_EQ(wire::encodeHex(wire::buildFrame(5, 1, fromHex("0102"))), "250201029c");
    // Type and sequence keep their own bits.
    const std::string masked = wire::buildFrame(0x25, 9, "");
    EXPECT_EQ(wire::encodeHex(masked.substr(0, 2)), "2500");
    EXPECT_EQ(static_cast<uint8_t>(masked[2]), wire::crc8(fromHex("2500")));
    EXPECT_EQ(wire::crc8(""), 0xff);
    EXPECT_EQ(wire::crc8(fromHex("25020102")), 0x9c);
    // A CRC carried on from one part to the next is the CRC of the whole.
    EXPECT_EQ(wire::crc8(fromHex("0102"), wire::crc8(fromHex("2502"))), 0x9c);
}

TEST(WireFrame, DecodesWhatTheBytesHold) {
    const struct {
        const char *hex;
        bool tooShort, lengthFits, crcOk, errorFrame;
        int type, sequence;
        size_t length, trailing;
        const char *payload;
    } cases[] = {
        {"250201029c", false, true, true, false, 5, 1, 2, 0, "0102"},
        {"65021020abeeee", false, true, true, false, 5, 3, 2, 2, "1020"},
        {"2502010263", false, true, false, false, 5, 1, 2, 0, "0102"},
        {"2505010203", false, false, false, false, 5, 1, 5, 0, ""},
        {"2500", true, false, false, false, 0, 0, 0, 0, ""},
        {"3f01078d", false, true, true, true, 31, 1, 1, 0, "07"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        const wire::Frame f = wire::decodeFrame(fromHex(c.hex));
        EXPECT_EQ(f.tooShort, c.tooShort);
        EXPECT_EQ(f.lengthFits, c.lengthFits);
        EXPECT_EQ(f.crcOk(), c.crcOk);
        EXPECT_EQ(f.errorFrame(), c.errorFrame);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.sequence, c.sequence);
        EXPECT_EQ(f.length, c.length);
        EXPECT_EQ(f.trailing, c.trailing);
        EXPECT_EQ(wire::encodeHex(f.payload), c.payload);
    }
}

}  // namespace
