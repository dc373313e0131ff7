// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Frame decoding: what a reader of a session is told about each frame, and
// the library's verdict on an answer, in the library's order of checks.

#include <gtest/gtest.h>

#include <string>

#include "frame_decode.h"

namespace {

using wlctimeline::decodeFrame;
using wlctimeline::describeFrame;
using wlctimeline::judgeAnswer;

std::string bytes(const std::string &hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

struct FrameCase {
    const char *hex;
    int expectedSequence;
    const char *description;
    int status;
    bool padError;
};

const FrameCase kFrames[] = {
    {"250201029c", 1, "frame type 0x05 seq 1, 2 payload bytes 0102, CRC 9c ok", 0, false},
    {"2503aabbccf7eeee", 1, "frame type 0x05 seq 1, 3 payload bytes aabbcc, CRC f7 ok, 2 bytes after the CRC",
     0, false},
    {"0300e8", 0, "frame type 0x03 seq 0, 0 payload bytes, CRC e8 ok", 0, false},
    {"e300ab", 7, "frame type 0x03 seq 7, 0 payload bytes, CRC ab ok", 0, false},
    {"2502", 1, "too short for a frame (2 bytes)", 1, false},
    // The sequence test comes before the length and CRC tests.
    {"45020102c9", 1, "frame type 0x05 seq 2 (request had 1), 2 payload bytes 0102, CRC c9 ok", 10, false},
    {"4505aabb", 1, "frame type 0x05 seq 2 (request had 1), length 5 but 1 payload byte received, no CRC", 10,
     false},
    {"2505aabb", 1, "frame type 0x05 seq 1, length 5 but 1 payload byte received, no CRC", 3, false},
    {"250201029d", 1, "frame type 0x05 seq 1, 2 payload bytes 0102, CRC 9d wrong (computed 9c)", 2, false},
    {"3f010583", 1, "error frame seq 1, pad code 5, CRC 83 ok", 5, true},
    // Code 0 in an error frame is what the library returns: WLC_OK.
    {"3f010098", 1, "error frame seq 1, pad code 0, CRC 98 ok", 0, true},
    // A CRC error hides that the frame is an error frame.
    {"3f010584", 1, "error frame seq 1, pad code 5, CRC 84 wrong (computed 83)", 2, false},
};

TEST(FrameDecode, DescribesFramesAndJudgesAnswersInTheLibrarysOrder) {
    for (const FrameCase &c : kFrames) {
        SCOPED_TRACE(c.hex);
        const wlctimeline::Frame frame = decodeFrame(bytes(c.hex));
        EXPECT_EQ(describeFrame(frame, c.expectedSequence), c.description);
        const wlctimeline::FrameVerdict verdict = judgeAnswer(frame, c.expectedSequence);
        EXPECT_EQ(verdict.status, c.status);
        EXPECT_EQ(verdict.padError, c.padError);
        EXPECT_EQ(verdict.reason.empty(), c.status == 0 && !c.padError) << verdict.reason;
    }
}

TEST(FrameDecode, WithoutARequestTheSequenceNumberIsNotJudged) {
    const wlctimeline::Frame frame = decodeFrame(bytes("45020102c9"));
    EXPECT_EQ(describeFrame(frame), "frame type 0x05 seq 2, 2 payload bytes 0102, CRC c9 ok");
    EXPECT_EQ(judgeAnswer(frame, -1).status, 0);
}

}  // namespace
