// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The tools' frame codec (libs/wire) reads answer frames as the library's
// framing does: each frame of answer_frames.txt goes through both, and the
// check that fails, the payload, the pad's code and the CRC must agree,
// with what the table says. The library builds its request frames as the
// tools' codec does, byte for byte.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framing/crc8.h"
#include "framing/packet_frame.h"
#include "wire/frame.h"
#include "wire/hex.h"
#include "wlcproto.h"

namespace {

struct FrameCase {
    std::string name;
    int sequence = 0;
    std::string bytes;
    std::string crc;    // ok, bad or -
    std::string check;  // the first check that fails, or accepted
};

std::vector<FrameCase> frameCases() {
    std::ifstream in(WLC_ANSWER_FRAMES);
    std::vector<FrameCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        FrameCase c;
        std::string hex;
        words >> c.name >> c.sequence >> hex >> c.crc >> c.check;
        EXPECT_TRUE(words && (hex == "-" || wire::decodeHex(hex, &c.bytes))) << "a bad line: " << line;
        cases.push_back(c);
    }
    return cases;
}

const char *checkName(wire::AnswerCheck check) {
    switch (check) {
    case wire::AnswerCheck::kAccepted: return "accepted";
    case wire::AnswerCheck::kTooShort: return "too-short";
    case wire::AnswerCheck::kSequence: return "sequence";
    case wire::AnswerCheck::kLength: return "length";
    case wire::AnswerCheck::kCrc: return "crc";
    case wire::AnswerCheck::kErrorFrame: return "error-frame";
    }
    return "?";
}

// What the library returns where the tools' codec finds @p frame fails
// @p check.
int32_t libraryStatusFor(wire::AnswerCheck check, const wire::Frame &frame) {
    switch (check) {
    case wire::AnswerCheck::kAccepted: return WLC_OK;
    case wire::AnswerCheck::kTooShort: return WLC_ERR_SHORT_PACKET;
    case wire::AnswerCheck::kSequence: return WLC_ERR_SEQUENCE;
    case wire::AnswerCheck::kLength: return WLC_ERR_INVALID;
    case wire::AnswerCheck::kCrc: return WLC_ERR_CRC;
    case wire::AnswerCheck::kErrorFrame: {
        const uint8_t code = wire::padErrorCode(frame);
        return code != 0 ? code : WLC_ERR_INVALID;
    }
    }
    return -1;
}

// Builds request frames with the library until its last one carries
// @p sequence (it counts 1 to 7, then 0), the one its answer check expects.
std::string libraryFrameWithSequence(int sequence, uint8_t type, const std::string &payload) {
    uint8_t frame[WLC_MAX_FRAME_PAYLOAD + wlc::kFrameOverhead];
    for (int attempt = 0; attempt < 8; ++attempt) {
        size_t length = payload.size();
        EXPECT_EQ(
            wlc::prepareOrvelPacket(type, reinterpret_cast<const uint8_t *>(payload.data()), &length, frame),
            WLC_OK);
        if ((frame[0] >> 5) == sequence) return std::string(reinterpret_cast<char *>(frame), length);
    }
    ADD_FAILURE() << "the library never built a frame with sequence " << sequence;
    return "";
}

TEST(FrameCodecFacts, TheToolsCodecAndTheLibraryReadEveryAnswerAlike) {
    const std::vector<FrameCase> cases = frameCases();
    ASSERT_GE(cases.size(), 10u) << "answer_frames.txt is missing or nearly empty";
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name + " " + (c.bytes.empty() ? "-" : wire::encodeHex(c.bytes)));
        const wire::Frame frame = wire::decodeFrame(c.bytes);
        const wire::AnswerCheck check = wire::checkAnswer(frame, c.sequence);
        EXPECT_EQ(checkName(check), c.check) << "the tools' codec";
        EXPECT_EQ(frame.lengthFits ? (frame.crcOk() ? "ok" : "bad") : "-", c.crc) << "the tools' codec";
        if (frame.lengthFits) {
            const auto *bytes = reinterpret_cast<const uint8_t *>(c.bytes.data());
            EXPECT_EQ(wlc::computeCrc8(wlc::kFrameCrcInit, bytes, static_cast<uint32_t>(frame.length + 2)),
                      frame.computedCrc)
                << "the CRC-8 of the library and of the tools' codec differ";
        }

        libraryFrameWithSequence(c.sequence, 1, "");
        std::vector<uint8_t> received(c.bytes.begin(), c.bytes.end());
        received.resize(c.bytes.size() + 1);  // never read: a frame to point at when there are no bytes
        size_t length = c.bytes.size();
        uint8_t payload[WLC_MAX_FRAME_PAYLOAD] = {};
        const WlcStatus status = wlc::handleOrvelPacket(received.data(), &length, payload);
        EXPECT_EQ(status, libraryStatusFor(check, frame))
            << "the library's answer check (wire: " << checkName(check) << ")";
        if (status == WLC_OK) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(payload), length), frame.payload) << "the payload";
        }
    }
}

TEST(FrameCodecFacts, TheLibraryBuildsRequestFramesAsTheToolsCodec) {
    const struct {
        uint8_t type;
        std::string payload;
    } cases[] = {
        {5, "\x01\x02"},
        {0, ""},
        {30, std::string(1, '\0')},
        {31, "\x07"},
        {17, std::string(WLC_MAX_FRAME_PAYLOAD, '\xa5')},
    };
    for (int sequence : {1, 7, 0}) {
        for (const auto &c : cases) {
            SCOPED_TRACE("type " + std::to_string(c.type) + ", sequence " + std::to_string(sequence) + ", " +
                         std::to_string(c.payload.size()) + " payload bytes");
            const std::string built = libraryFrameWithSequence(sequence, c.type, c.payload);
            EXPECT_EQ(wire::encodeHex(built),
                      wire::encodeHex(wire::buildFrame(c.type, static_cast<uint8_t>(sequence), c.payload)));
        }
    }
}

}  // namespace
