// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <gtest/gtest.h>
#include <string>

#include "capture_log.h"
#include "hex_codec.h"

namespace {

// Pairs of hex digits in either case and nothing else; whatever is not
// that is refused whole, never read in part.
TEST(HexCodec, DecodesPairsOfDigitsAndRefusesAnythingElse) {
    const struct {
        const char *hex;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"", true, ""},       {"00ff0A7f", true, std::string("\x00\xff\x0a\x7f", 4)},
        {"abc", false, ""},    // odd count
        {"0g", false, ""},     // not a digit
        {"0a 1b", false, ""},  // a blank between pairs
        {"0a\n", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        std::string out = "untouched";
        EXPECT_EQ(capture::decodeHex(c.hex, &out), c.ok);
        EXPECT_EQ(out, c.ok ? c.bytes : "untouched");
    }
    EXPECT_EQ(capture::encodeHex(std::string("\x00\xab\x0f", 3)), "00ab0f");
}

// A trace event whose hex breaks the rule is not understood: skipped and
// counted, not kept with the bytes before the fault.
TEST(HexCodec, ATraceEventWithBrokenHexIsSkipped) {
    const capture::Capture got = capture::parseCapture(
        R"({"ts_ns":1,"ev":"write","attr":"txdata","fh":1,"hex":"2501zz","result":3}
{"ts_ns":2,"ev":"write","attr":"txdata","fh":1,"hex":"250","result":2}
{"ts_ns":3,"ev":"write","attr":"txdata","fh":1,"hex":"2501","result":2}
)");
    ASSERT_EQ(got.steps.size(), 1u);
    EXPECT_EQ(got.steps[0].bytes, "\x25\x01");
    EXPECT_EQ(got.skippedLines, 2u);
}

}  // namespace
