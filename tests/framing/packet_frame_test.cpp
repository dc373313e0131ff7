// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "framing/packet_frame.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using wlc::handleOrvelPacket;
using wlc::prepareOrvelPacket;
using wlctest::LogCapture;

// Fill byte for output buffers; a position that still holds it counts as not written.
constexpr uint8_t kUntouched = 0xEE;

// Frames are built into a buffer larger than the frame, pre-filled, so a
// write past the frame's end shows.
constexpr size_t kFrameBufferSize = 140;

// One call to the builder and what it must produce. A frame is the sequence number in the top
// three bits of byte 0 with the type in the low five, then the payload length, the payload and a
// CRC over all bytes before it. For example, 0x25 is 1 << 5 | 5.
struct BuildStep {
    const char *name;
    uint8_t type;
    Bytes payload;  // empty payloads are passed as a null pointer
    Bytes frame;
    Lines log;
};

// Every case starts in a fresh process, so the first frame carries
// sequence number 1. The steps run in order and walk the counter once
// round, through its wrap from 7 to 0.
TEST(PacketFrameBuild, SequenceWalksOnceRoundAndWraps) {
    // The sequence number lives in the library between calls, so the order of the rows matters: a
    // row added or moved changes the header and the CRC of those after it. Row two has 0x5F = 2 <<
    // 5 | 31, row seven 0xE3 = 7 << 5 | 3, and row eight 0x03 because the number is back at 0.
    const BuildStep steps[] = {
        {"first frame, two payload bytes",
         0x05,
         {0x01, 0x02},
         {0x25, 0x02, 0x01, 0x02, 0x9C},
         {"D/wlcproto: header: 0x25 0x02, crc: 0x9c", "D/wlcproto: data: 0x01 0x02"}},
        {"type 31 may be built",
         0x1F,
         {0xFF},
         {0x5F, 0x01, 0xFF, 0xAE},
         {"D/wlcproto: header: 0x5f 0x01, crc: 0xae", "D/wlcproto: data: 0xff"}},
        {"empty payload, null data",
         0x00,
         {},
         {0x60, 0x00, 0x22},
         {"D/wlcproto: header: 0x60 0x00, crc: 0x22"}},
        {"zero payload byte",
         0x10,
         {0x00},
         {0x90, 0x01, 0x00, 0x97},
         {"D/wlcproto: header: 0x90 0x01, crc: 0x97", "D/wlcproto: data: 0x00"}},
        {"sequence 5",
         0x01,
         {0x7F, 0x80},
         {0xA1, 0x02, 0x7F, 0x80, 0x06},
         {"D/wlcproto: header: 0xa1 0x02, crc: 0x06", "D/wlcproto: data: 0x7f 0x80"}},
        {"sequence 6", 0x02, {}, {0xC2, 0x00, 0x10}, {"D/wlcproto: header: 0xc2 0x00, crc: 0x10"}},
        {"sequence 7", 0x03, {}, {0xE3, 0x00, 0xAB}, {"D/wlcproto: header: 0xe3 0x00, crc: 0xab"}},
        {"wraps to 0", 0x03, {}, {0x03, 0x00, 0xE8}, {"D/wlcproto: header: 0x03 0x00, crc: 0xe8"}},
        {"then 1 again", 0x03, {}, {0x23, 0x00, 0x46}, {"D/wlcproto: header: 0x23 0x00, crc: 0x46"}},
    };
    for (const BuildStep &step : steps) {
        SCOPED_TRACE(step.name);
        // A new capture for each step, so the lines compared below come from this call alone.
        LogCapture log;
        Bytes frame(kFrameBufferSize, kUntouched);
        // Goes in as the payload size and comes out as the frame size: 2 becomes 5 in the first
        // step, for two header bytes and the CRC.
        size_t length = step.payload.size();
        ASSERT_EQ(prepareOrvelPacket(step.type, step.payload.empty() ? nullptr : step.payload.data(), &length,
                                     frame.data()),
                  WLC_OK);
        ASSERT_EQ(length, step.frame.size());
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + length), step.frame);
        EXPECT_EQ(frame[length], kUntouched) << "written past the frame";
        EXPECT_EQ(log.lines(), step.log);
    }
}

// The longest payload is 125 bytes (0x7D), which makes a frame of 2 + 125 + 1 = 128 bytes. The
// dump must list all of them on one line, without cutting it short.
TEST(PacketFrameBuild, LongestPayloadFramedAndDumpedInFull) {
    Bytes payload(WLC_MAX_FRAME_PAYLOAD);
    std::string dump = "D/wlcproto: data:";
    for (size_t i = 0; i < payload.size(); ++i) {
        // The values run from 0x80 to 0xFC without repeating, so a lost or shifted byte shows, and
        // a signed char in the dump would show as well.
        payload[i] = static_cast<uint8_t>(0x80 + i);
        char entry[8];
        snprintf(entry, sizeof entry, " 0x%02x", payload[i]);
        dump += entry;
    }
    LogCapture log;
    Bytes frame(kFrameBufferSize, kUntouched);
    size_t length = payload.size();
    ASSERT_EQ(prepareOrvelPacket(0x07, payload.data(), &length, frame.data()), WLC_OK);
    ASSERT_EQ(length, 128u);
    EXPECT_EQ(frame[0], 0x27);
    EXPECT_EQ(frame[1], 0x7D);
    EXPECT_EQ(Bytes(frame.begin() + 2, frame.begin() + 127), payload);
    // The CRC covers the header and the payload, 127 bytes, and sits right behind them. It is
    // computed here with the public crc8(), whose results have fixed values in the CRC tests.
    const uint8_t crc = crc8(0xFF, frame.data(), 127);
    EXPECT_EQ(frame[127], crc);
    EXPECT_EQ(frame[128], kUntouched);
    char header[64];
    snprintf(header, sizeof header, "D/wlcproto: header: 0x27 0x7d, crc: 0x%02x", crc);
    EXPECT_EQ(log.lines(), (Lines{header, dump}));
}

// With debug lines filtered out the dump is not built; the frame must come
// out the same, and nothing is logged.
TEST(PacketFrameBuild, DebugFilteredOutGivesTheSameFrameAndNoLines) {
    Bytes payload(WLC_MAX_FRAME_PAYLOAD);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(0x80 + i);
    Bytes frames[2];
    // One length per build, because the call overwrites the payload size with the frame size.
    size_t lengths[2] = {payload.size(), payload.size()};
    const char *levels[2] = {"verbose", "info"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(levels[i]);
        LogCapture log(levels[i]);
        frames[i].assign(kFrameBufferSize, kUntouched);
        ASSERT_EQ(prepareOrvelPacket(0x07, payload.data(), &lengths[i], frames[i].data()), WLC_OK);
        // The verbose run logs the header line and the data line; at info level both are dropped.
        EXPECT_EQ(log.lines().size(), i == 0 ? 2u : 0u);
    }
    EXPECT_EQ(lengths[1], lengths[0]);
    // The sequence number moved on by one between the two frames.
    EXPECT_EQ(frames[1][0], 0x47);
    EXPECT_EQ(frames[1][1], frames[0][1]);
    EXPECT_EQ(Bytes(frames[1].begin() + 2, frames[1].begin() + 127), payload);
    // The CRC cannot be compared with that of the first frame: the new sequence number changes
    // byte 0 from 0x27 to 0x47, and the CRC covers that byte.
    EXPECT_EQ(frames[1][127], crc8(0xFF, frames[1].data(), 127));
    EXPECT_EQ(frames[1][128], kUntouched);
}

// A call the builder must refuse with WLC_ERR_INVALID, and the single line it logs.
struct Refusal {
    const char *name;
    uint8_t type;
    size_t length;
    bool nullData;
    const char *log;
};

TEST(PacketFrameBuild, RefusalsTouchNeitherCounterNorOutputs) {
    // 32 is the first type that does not fit in five bits, and 126 the first length past the limit
    // of 125. The log shows hex: 32 appears as 20, and 300 as 012c. The row with type 40 and
    // length 200 breaks both rules, and its one line proves which is checked first.
    const Refusal refusals[] = {
        {"type 32", 32, 1, false, "E/wlcproto: Invalid type: 20"},
        {"type 255", 255, 0, false, "E/wlcproto: Invalid type: ff"},
        {"126 payload bytes", 0, 126, false, "E/wlcproto: Data too long: 007e"},
        {"300 payload bytes", 0, 300, false, "E/wlcproto: Data too long: 012c"},
        {"type is judged before length", 40, 200, false, "E/wlcproto: Invalid type: 28"},
        {"null data with a length", 0, 1, true, "E/wlcproto: No data for length: 0001"},
    };
    // As long as the longest length in the table, so that length still describes real memory.
    const Bytes data(300, 0x11);
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        LogCapture log;
        Bytes frame(kFrameBufferSize, kUntouched);
        size_t length = refusal.length;
        EXPECT_EQ(
            prepareOrvelPacket(refusal.type, refusal.nullData ? nullptr : data.data(), &length, frame.data()),
            WLC_ERR_INVALID);
        // The length is also an output, so a refusal must leave the caller's value as it was.
        EXPECT_EQ(length, refusal.length);
        EXPECT_EQ(frame, Bytes(kFrameBufferSize, kUntouched));
        EXPECT_EQ(log.lines(), Lines{refusal.log});
    }
    // None of the refusals used up a sequence number.
    Bytes frame(kFrameBufferSize);
    size_t length = 0;
    ASSERT_EQ(prepareOrvelPacket(0x05, nullptr, &length, frame.data()), WLC_OK);
    // The number sits in the top three bits; 1 is what the first frame of a process carries.
    EXPECT_EQ(frame[0] >> 5, 1);
}

// One received answer and the state it must leave. On success the length becomes the payload size;
// on any failure it stays at the number of bytes received. The code of an error frame comes back
// as the status itself, so 5 and 255 in the table are plain numbers.
struct AnswerCase {
    const char *name;
    Bytes received;
    WlcStatus status;
    size_t lengthAfter;
    Bytes payloadAfter;  // leading bytes of the payload buffer; the rest stays untouched
    Lines log;
};

// Checks answers against one built frame (sequence number 1). The checker
// keeps no state, so the cases can share it.
TEST(PacketFrameCheck, AnswersToTheLastFrameBuilt) {
    {
        // The frame is thrown away: building it is what sets the sequence number the checker
        // expects.
        uint8_t frame[kFrameBufferSize];
        size_t length = 0;
        ASSERT_EQ(prepareOrvelPacket(0x05, nullptr, &length, frame), WLC_OK);
    }
    // The rows fix the order of the checks: size, sequence, declared length, CRC, error type. The
    // answer starting 0x45 0x09 has both a wrong sequence (2) and a length that is too big, yet
    // logs the sequence alone. Six received bytes leave room for 6 - 3 = 3 payload bytes, so a
    // declared 5 is refused. The type need not match the request: 0x20 has type 0 and passes.
    const AnswerCase cases[] = {
        {"three payload bytes", {0x25, 0x03, 0xAA, 0xBB, 0xCC, 0xF7}, WLC_OK, 3, {0xAA, 0xBB, 0xCC}, {}},
        {"bytes after the CRC are not examined",
         {0x25, 0x03, 0xAA, 0xBB, 0xCC, 0xF7, 0x01, 0x02},
         WLC_OK,
         3,
         {0xAA, 0xBB, 0xCC},
         {}},
        {"empty payload", {0x20, 0x00, 0x79}, WLC_OK, 0, {}, {}},
        {"two bytes", {0x25, 0x03}, WLC_ERR_SHORT_PACKET, 2, {}, {"E/wlcproto: Rxlen too small: 0002"}},
        {"nothing", {}, WLC_ERR_SHORT_PACKET, 0, {}, {"E/wlcproto: Rxlen too small: 0000"}},
        {"older sequence number, wrong length too",
         {0x45, 0x09, 0xAA, 0xBB, 0xCC, 0x00},
         WLC_ERR_SEQUENCE,
         6,
         {},
         {"E/wlcproto: Received out of sequence 2, expecting 1"}},
        {"declared length past the received bytes",
         {0x25, 0x05, 0xAA, 0xBB, 0xCC, 0xF7},
         WLC_ERR_INVALID,
         6,
         {},
         {"E/wlcproto: datalen incorrect 05 > 03"}},
        {"CRC mismatch leaves the unverified payload",
         {0x25, 0x03, 0xAA, 0xBB, 0xCC, 0xF8},
         WLC_ERR_CRC,
         6,
         {0xAA, 0xBB, 0xCC},
         {"E/wlcproto: CRC Error"}},
        {"error frame with code 5",
         {0x3F, 0x01, 0x05, 0x83},
         5,
         4,
         {0x05},
         {"E/wlcproto: Received error 05"}},
        {"error code 255 comes back as it is",
         {0x3F, 0x01, 0xFF, 0x6B},
         255,
         4,
         {0xFF},
         {"E/wlcproto: Received error ff"}},
        {"error code 0 is no success",
         {0x3F, 0x01, 0x00, 0x98},
         WLC_ERR_INVALID,
         4,
         {0x00},
         {"E/wlcproto: Received error 00"}},
        {"error frame without a code",
         {0x3F, 0x00, 0xED},
         WLC_ERR_INVALID,
         3,
         {},
         {"E/wlcproto: Received error 00"}},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Larger than the 255 bytes a one-byte length can declare, so a stray write of that size
        // still lands inside the buffer and shows.
        Bytes payload(300, kUntouched);
        size_t length = c.received.size();
        EXPECT_EQ(handleOrvelPacket(c.received.data(), &length, payload.data()), c.status);
        EXPECT_EQ(length, c.lengthAfter);
        // The whole buffer is compared, so a byte written past the expected payload fails the
        // case, as does a write by a check that must fail before copying.
        Bytes expected(payload.size(), kUntouched);
        std::copy(c.payloadAfter.begin(), c.payloadAfter.end(), expected.begin());
        EXPECT_EQ(payload, expected);
        EXPECT_EQ(log.lines(), c.log);
    }
}

// Whatever the builder writes, the checker takes back until the next frame
// is built; type 31 marks an error frame whichever way it travels.
TEST(PacketFrameCheck, OwnFramesPassUntilTheNextBuild) {
    // Covers all 32 types that fit in the header's five bits. Two frames are built per round, so
    // the tested frames carry odd numbers and the ones after them even numbers, including the step
    // from 7 to 0.
    for (unsigned type = 0; type < 32; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        // For type 31 the first byte is read as the error code, so it must not be 0, which would
        // come back as WLC_ERR_INVALID.
        const uint8_t data[] = {0x42, static_cast<uint8_t>(type)};
        uint8_t frame[kFrameBufferSize];
        size_t frameLength = sizeof data;
        ASSERT_EQ(prepareOrvelPacket(static_cast<uint8_t>(type), data, &frameLength, frame), WLC_OK);

        uint8_t payload[256] = {};
        size_t length = frameLength;
        if (type == 31) {
            EXPECT_EQ(handleOrvelPacket(frame, &length, payload), 0x42);
            // An error frame leaves the length at the frame size; it is not cut down to the
            // payload size.
            EXPECT_EQ(length, frameLength);
        } else {
            ASSERT_EQ(handleOrvelPacket(frame, &length, payload), WLC_OK);
            EXPECT_EQ(Bytes(payload, payload + length), Bytes(data, data + sizeof data));
        }

        uint8_t next[kFrameBufferSize];
        size_t nextLength = 0;
        // Moves the expected sequence number on by one, so the very frame accepted above must now
        // be refused.
        ASSERT_EQ(prepareOrvelPacket(0, nullptr, &nextLength, next), WLC_OK);
        // Set again because the successful check replaced it with the payload size.
        length = frameLength;
        EXPECT_EQ(handleOrvelPacket(frame, &length, payload), WLC_ERR_SEQUENCE);
    }
}

}  // namespace
