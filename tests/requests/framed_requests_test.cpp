// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "wlcproto.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/exchange.h"
#include "support/library_test.h"
#include "support/special_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using wlctest::bytes;
using wlctest::DriverDir;
using wlctest::kPacedAtLeastMs;
using wlctest::kUnpacedBelowMs;
using wlctest::LogCapture;
using wlctest::monotonicMs;

constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kResponseSize = 16;

// The request every case sends: type 5, payload 01 02. As the first frame
// of a fresh process it carries sequence number 1.
constexpr uint8_t kType = 0x05;
const Bytes kPayload = {0x01, 0x02};
const std::string kFirstFrame = bytes({0x25, 0x02, 0x01, 0x02, 0x9C});
// The pad's answer to it: payload AA BB CC.
const std::string kAnswer = bytes({0x25, 0x03, 0xAA, 0xBB, 0xCC, 0xF7});
const Bytes kAnswerPayload = {0xAA, 0xBB, 0xCC};

enum Operation { kProp, kBidi };

const char *nameOf(Operation op) { return op == kProp ? "Prop" : "Bidi"; }

class FramedRequestTest : public wlctest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        driver.write("stream", "0");
        driver.write("authtype", "0");
        wlctest::stageAnswer(driver, kAnswer);
        response.assign(kResponseSize, kUntouched);
    }

    // One request of kType and kPayload; @p useResponse / @p length select
    // which outputs are passed (null otherwise).
    WlcStatus call(Operation op, uint8_t type, bool useResponse, size_t *length, int32_t timeoutMs = 0) {
        uint8_t *out = useResponse ? response.data() : nullptr;
        if (op == kProp)
            return sendPropRequest(type, kPayload.data(), kPayload.size(), out, length, timeoutMs);
        return sendBidiRequest(type, kPayload.data(), kPayload.size(), out, length);
    }

    // The response buffer must hold @p copied and nothing else.
    void expectResponse(const Bytes &copied) const {
        Bytes expected(kResponseSize, kUntouched);
        std::copy(copied.begin(), copied.end(), expected.begin());
        EXPECT_EQ(response, expected);
    }

    Bytes response;
};

struct EndToEndCase {
    const char *id;
    Operation op;
    const char *wpcReady;  // written before the request; nullptr: no wpc_ready file
    const char *stream;    // what stream holds after it
};

void PrintTo(const EndToEndCase &c, std::ostream *out) { *out << c.id; }

// A proprietary request checks readiness (without wpc_ready it goes on) and
// sets the stream; a bidirectional one ignores wpc_ready and leaves stream
// alone. Both put the frame in txdata and its length in txlen, and copy the
// answer's payload.
const EndToEndCase kEndToEndCases[] = {
    {"Proprietary", kProp, nullptr, "3"},
    {"Bidirectional", kBidi, "0", "0"},
};

class FramedRequestEndToEnd : public FramedRequestTest, public ::testing::WithParamInterface<EndToEndCase> {};

TEST_P(FramedRequestEndToEnd, FrameStreamAndAnswer) {
    const EndToEndCase &c = GetParam();
    if (c.wpcReady) driver.write("wpc_ready", c.wpcReady);
    size_t length = kResponseSize;
    LogCapture log;
    const double start = monotonicMs();
    EXPECT_EQ(call(c.op, kType, true, &length), WLC_OK);
    EXPECT_LT(monotonicMs() - start, kUnpacedBelowMs) << "the first request slept";

    EXPECT_EQ(driver.read("txdata"), kFirstFrame);
    EXPECT_EQ(driver.read("txlen"), "5");
    EXPECT_EQ(driver.read("stream"), c.stream);
    EXPECT_EQ(driver.read("authtype"), "0");
    EXPECT_EQ(length, 3u);
    expectResponse(kAnswerPayload);
    EXPECT_EQ(log.lines(), (Lines{"D/wlcproto: header: 0x25 0x02, crc: 0x9c", "D/wlcproto: data: 0x01 0x02",
                                  "D/wlcproto: Received 6 bytes: 25 ..."}));
}

INSTANTIATE_TEST_SUITE_P(, FramedRequestEndToEnd, ::testing::ValuesIn(kEndToEndCases),
                         [](const ::testing::TestParamInfo<EndToEndCase> &info) { return info.param.id; });

// Both kinds draw on one sequence counter and one pacing deadline: the
// second request waits the gap after the first one's answer and carries
// the next sequence number.
TEST_F(FramedRequestTest, RequestsShareSequenceAndPacing) {
    size_t length = kResponseSize;
    // From before the first call, which reads the answer that sets the
    // deadline.
    const double firstStart = monotonicMs();
    ASSERT_EQ(call(kProp, kType, true, &length), WLC_OK);

    wlctest::stageAnswer(driver, wlctest::answerFrame(2, 0x06, bytes({0x77})));
    response.assign(kResponseSize, kUntouched);
    length = kResponseSize;
    ASSERT_EQ(call(kBidi, kType, true, &length), WLC_OK);
    EXPECT_GE(monotonicMs() - firstStart, kPacedAtLeastMs);
    EXPECT_EQ(driver.read("txdata"), bytes({0x45, 0x02, 0x01, 0x02, 0xC9}));
    EXPECT_EQ(length, 1u);
    expectResponse({0x77});
}

// A type the frame cannot carry: the proprietary request refuses it before
// the pacing sleep, the bidirectional one after sleeping and draining.
// Neither sends, uses up a sequence number or moves the deadline.
TEST_F(FramedRequestTest, InvalidTypeRefusedOnEitherSideOfThePacingSleep) {
    size_t length = kResponseSize;
    // The sleep is bounded from below from before the call that reads the
    // answer, the lack of it from above from after that call.
    const double called = monotonicMs();
    ASSERT_EQ(call(kProp, kType, true, &length), WLC_OK);
    const double answered = monotonicMs();
    driver.write("txdata", "");
    driver.write("txlen", "");
    LogCapture log;

    EXPECT_EQ(call(kProp, 32, true, &length), WLC_ERR_INVALID);
    EXPECT_LT(monotonicMs() - answered, kUnpacedBelowMs) << "slept before refusing the type";
    EXPECT_EQ(call(kBidi, 32, true, &length), WLC_ERR_INVALID);
    EXPECT_GE(monotonicMs() - called, kPacedAtLeastMs) << "refused the type before the pacing sleep";

    EXPECT_EQ(log.lines(), (Lines{"E/wlcproto: Invalid type: 20", "E/wlcproto: Invalid type: 20"}));
    EXPECT_EQ(driver.read("txdata"), "");
    EXPECT_EQ(driver.read("txlen"), "");
    EXPECT_EQ(length, 3u);
    EXPECT_LT(wlctest::pacingWaitMs(), kUnpacedBelowMs);
    EXPECT_EQ(wlctest::nextFrameSequence(), 2);
}

struct CopyCase {
    const char *id;
    std::string answer;
    bool useResponse;
    bool useLength;
    size_t capacity;
    WlcStatus status;
    Bytes copied;
    size_t lengthAfter;
    Lines problems;
};

void PrintTo(const CopyCase &c, std::ostream *out) { *out << c.id; }

const std::string kAnswerWithTail = kAnswer + bytes({0x01, 0x02});

const CopyCase kCopyCases[] = {
    {"CapacityFits", kAnswer, true, true, 3, WLC_OK, kAnswerPayload, 3, {}},
    {"CapacityToSpare", kAnswer, true, true, 8, WLC_OK, kAnswerPayload, 3, {}},
    {"CapacityShort",
     kAnswer,
     true,
     true,
     2,
     WLC_ERR_INVALID,
     {},
     2,
     {"E/wlcproto: Rxlen too large: 06 len=02"}},
    {"BytesAfterTheCrcCountInTheSizeCheck",
     kAnswerWithTail,
     true,
     true,
     4,
     WLC_ERR_INVALID,
     {},
     4,
     {"E/wlcproto: Rxlen too large: 08 len=04"}},
    {"BytesAfterTheCrcWithRoom", kAnswerWithTail, true, true, 5, WLC_OK, kAnswerPayload, 3, {}},
    {"NoLength", kAnswer, true, false, 0, WLC_OK, {}, 0, {}},
    {"NoLengthStillChecksTheFrame",
     bytes({0x25, 0x03, 0xAA, 0xBB, 0xCC, 0xF8}),
     true,
     false,
     0,
     WLC_ERR_CRC,
     {},
     0,
     {"E/wlcproto: CRC Error"}},
    {"NoResponse", kAnswer, false, true, 3, WLC_OK, {}, 3, {}},
    {"NoResponseStillChecksTheSize",
     kAnswer,
     false,
     true,
     2,
     WLC_ERR_INVALID,
     {},
     2,
     {"E/wlcproto: Rxlen too large: 06 len=02"}},
    {"TwoByteAnswer",
     bytes({0x25, 0x03}),
     true,
     true,
     0,
     WLC_ERR_SHORT_PACKET,
     {},
     0,
     {"E/wlcproto: Rxlen too small: 0002"}},
    {"CrcError",
     bytes({0x25, 0x03, 0xAA, 0xBB, 0xCC, 0xF8}),
     true,
     true,
     8,
     WLC_ERR_CRC,
     {},
     8,
     {"E/wlcproto: CRC Error"}},
    {"OutOfSequence",
     wlctest::answerFrame(2, kType, bytes({0xAA, 0xBB, 0xCC})),
     true,
     true,
     8,
     WLC_ERR_SEQUENCE,
     {},
     8,
     {"E/wlcproto: Received out of sequence 2, expecting 1"}},
    {"DeclaredLengthPastTheEnd",
     bytes({0x25, 0x05, 0xAA, 0xBB, 0xCC, 0xF7}),
     true,
     true,
     8,
     WLC_ERR_INVALID,
     {},
     8,
     {"E/wlcproto: datalen incorrect 05 > 03"}},
    {"PadError", bytes({0x3F, 0x01, 0x05, 0x83}), true, true, 8, 5, {}, 8, {"E/wlcproto: Received error 05"}},
    {"PadErrorZero",
     bytes({0x3F, 0x01, 0x00, 0x98}),
     true,
     true,
     8,
     WLC_ERR_INVALID,
     {},
     8,
     {"E/wlcproto: Received error 00"}},
    {"PadErrorWithoutCode",
     bytes({0x3F, 0x00, 0xED}),
     true,
     true,
     8,
     WLC_ERR_INVALID,
     {},
     8,
     {"E/wlcproto: Received error 00"}},
};

class FramedRequestCopy : public FramedRequestTest,
                          public ::testing::WithParamInterface<std::tuple<CopyCase, Operation>> {};

// What reaches the caller: the payload only when the answer fits and
// passes every check; otherwise nothing, and the length as it was.
TEST_P(FramedRequestCopy, CopiesOnlyACheckedAnswerThatFits) {
    const CopyCase &c = std::get<0>(GetParam());
    wlctest::stageAnswer(driver, c.answer);
    size_t length = c.capacity;
    LogCapture log;
    EXPECT_EQ(call(std::get<1>(GetParam()), kType, c.useResponse, c.useLength ? &length : nullptr), c.status);
    expectResponse(c.copied);
    EXPECT_EQ(length, c.lengthAfter);
    EXPECT_EQ(wlctest::problems(log), c.problems);
}

INSTANTIATE_TEST_SUITE_P(, FramedRequestCopy,
                         ::testing::Combine(::testing::ValuesIn(kCopyCases), ::testing::Values(kProp, kBidi)),
                         [](const ::testing::TestParamInfo<std::tuple<CopyCase, Operation>> &info) {
                             return std::string(nameOf(std::get<1>(info.param))) + "_" +
                                    std::get<0>(info.param).id;
                         });

struct FlowCase {
    const char *id;
    Operation op;
    std::function<void(const DriverDir &)> prepare;
    size_t capacity;
    WlcStatus status;
    Lines problems;
    bool deadlineMoved;
    int nextSequence;  // the sequence number the next frame gets
};

void PrintTo(const FlowCase &c, std::ostream *out) { *out << c.id; }

void crcError(const DriverDir &d) { wlctest::stageAnswer(d, bytes({0x25, 0x03, 0xAA, 0xBB, 0xCC, 0xF8})); }
void noRxdata(const DriverDir &d) { d.remove("rxdata"); }
void txdataRefused(const DriverDir &d) { wlctest::makeRefusingWrites(d.path("txdata")); }
void zeroRxlen(const DriverDir &d) { d.write("rxlen", "0\n"); }
void notReady(const DriverDir &d) { d.write("wpc_ready", "0\n"); }
void noChange(const DriverDir &) {}

// Which outcomes move the pacing deadline and use up a sequence number.
// Moving costs the next request a 250 ms sleep, so only the rows where a
// move is the point run into it.
const FlowCase kFlowCases[] = {
    {"BidiSuccess", kBidi, noChange, 8, WLC_OK, {}, true, 2},
    {"PropCrcError", kProp, crcError, 8, WLC_ERR_CRC, {"E/wlcproto: CRC Error"}, true, 2},
    {"BidiCrcError", kBidi, crcError, 8, WLC_ERR_CRC, {"E/wlcproto: CRC Error"}, true, 2},
    {"PropAnswerTooLarge",
     kProp,
     noChange,
     2,
     WLC_ERR_INVALID,
     {"E/wlcproto: Rxlen too large: 06 len=02"},
     true,
     2},
    {"BidiAnswerTooLarge",
     kBidi,
     noChange,
     2,
     WLC_ERR_INVALID,
     {"E/wlcproto: Rxlen too large: 06 len=02"},
     false,
     2},
    {"PropNotReady", kProp, notReady, 8, WLC_ERR_IO, {"W/wlcproto: WPC not ready"}, false, 1},
    // The proprietary request builds its frame before draining rxdata, the
    // bidirectional one after.
    {"PropRxdataUnopenable",
     kProp,
     noRxdata,
     8,
     WLC_ERR_IO,
     {"E/wlcproto: Cannot open for read: @rxdata"},
     false,
     2},
    {"BidiRxdataUnopenable",
     kBidi,
     noRxdata,
     8,
     WLC_ERR_IO,
     {"E/wlcproto: Cannot open for read: @rxdata"},
     false,
     1},
    {"PropTxdataRefused",
     kProp,
     txdataRefused,
     8,
     WLC_ERR_IO,
     {"E/wlcproto: Failed to write @txdata, err 28: No space left on device"},
     false,
     2},
    {"BidiTxdataRefused",
     kBidi,
     txdataRefused,
     8,
     WLC_ERR_IO,
     {"E/wlcproto: Failed to write @txdata, err 28: No space left on device"},
     false,
     2},
    {"PropAnswerLengthRefused",
     kProp,
     zeroRxlen,
     8,
     WLC_ERR_INVALID,
     {"E/wlcproto: Error parsing rxlen: 0"},
     false,
     2},
    {"BidiAnswerLengthRefused",
     kBidi,
     zeroRxlen,
     8,
     WLC_ERR_INVALID,
     {"E/wlcproto: Error parsing rxlen: 0"},
     false,
     2},
};

class FramedRequestFlow : public FramedRequestTest, public ::testing::WithParamInterface<FlowCase> {};

// Each case runs in a fresh process: the deadline starts at 0 and the
// first frame gets sequence number 1.
TEST_P(FramedRequestFlow, MovesDeadlineAndSequenceAsTheOutcomeSays) {
    const FlowCase &c = GetParam();
    c.prepare(driver);
    size_t length = c.capacity;
    LogCapture log;
    // A moved deadline is measured from before the call (the answer read
    // inside it sets the deadline), a kept one from its return, so that
    // neither the rest of the call nor the checks below (slow under valgrind
    // and emulation) blur either bound.
    const double called = monotonicMs();
    EXPECT_EQ(call(c.op, kType, true, &length), c.status);
    const double returned = monotonicMs();
    EXPECT_EQ(wlctest::problems(log), wlctest::withPaths(driver, c.problems));
    if (c.status != WLC_OK) {
        expectResponse({});
        EXPECT_EQ(length, c.capacity);
    }

    wlctest::pacingWaitMs();
    const double now = monotonicMs();
    if (c.deadlineMoved) {
        EXPECT_GE(now - called, kPacedAtLeastMs) << "the deadline did not move";
    } else {
        EXPECT_LT(now - returned, kUnpacedBelowMs) << "the deadline moved";
    }
    EXPECT_EQ(wlctest::nextFrameSequence(), c.nextSequence);
}

INSTANTIATE_TEST_SUITE_P(, FramedRequestFlow, ::testing::ValuesIn(kFlowCases),
                         [](const ::testing::TestParamInfo<FlowCase> &info) { return info.param.id; });

// The proprietary request waits for the answer as long as its caller says;
// when that runs out the channel is reset and nothing moves.
TEST_F(FramedRequestTest, ProprietaryReceiveWaitIsTheCallers) {
    constexpr int32_t kTimeoutMs = 40;
    driver.write("rxdone", "0");
    size_t length = kResponseSize;
    LogCapture log;
    const double start = monotonicMs();
    EXPECT_EQ(call(kProp, kType, true, &length, kTimeoutMs), WLC_ERR_TIMEOUT);
    EXPECT_GE(monotonicMs() - start, kTimeoutMs - 1.0);
    EXPECT_EQ(driver.read("txdata"), kFirstFrame);
    EXPECT_EQ(driver.read("ccreset"), "1");
    EXPECT_EQ(wlctest::problems(log), Lines{"E/wlcproto: Error waiting for rx packet: 9"});
    EXPECT_EQ(log.matching("I/wlcproto"), Lines{"I/wlcproto: Run ccreset done"});
    expectResponse({});
    EXPECT_EQ(length, kResponseSize);
    EXPECT_LT(wlctest::pacingWaitMs(), kUnpacedBelowMs) << "the deadline moved";
}

// While a request waits for its answer, every descriptor it holds is
// close-on-exec, so a child started meanwhile does not inherit it. A
// second thread looks at the descriptors as they are during the wait.
// The request's are those on the driver's files; others that appear
// meanwhile (the platform's log or property layer, the sanitizers) are not
// the library's to mark.
TEST_F(FramedRequestTest, DescriptorsHeldDuringARequestAreCloseOnExec) {
    constexpr int32_t kTimeoutMs = 150;
    constexpr int kHighestFd = 1023;
    driver.write("rxdone", "0");
    LogCapture log;
    std::vector<bool> before(kHighestFd + 1);
    for (int fd = 0; fd <= kHighestFd; ++fd)
        before[fd] = fcntl(fd, F_GETFD) >= 0;

    const std::string driverFiles = driver.root() + "/";
    std::atomic<bool> done{false};
    std::set<std::string> seen, inherited;
    std::thread watcher([&] {
        while (!done) {
            for (int fd = 0; fd <= kHighestFd; ++fd) {
                const int flags = fcntl(fd, F_GETFD);
                if (flags < 0 || before[fd]) continue;
                char target[4096];
                const ssize_t n =
                    readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
                if (n <= 0) continue;
                const std::string path(target, static_cast<size_t>(n));
                if (path.compare(0, driverFiles.size(), driverFiles) != 0) continue;
                seen.insert(path);
                if ((flags & FD_CLOEXEC) == 0) inherited.insert(path);
            }
            usleep(2000);
        }
    });
    size_t length = kResponseSize;
    EXPECT_EQ(call(kProp, kType, true, &length, kTimeoutMs), WLC_ERR_TIMEOUT);
    done = true;
    watcher.join();

    EXPECT_FALSE(seen.empty()) << "no descriptor of the request was seen";
    std::string paths;
    for (const std::string &path : inherited)
        paths += " " + path;
    EXPECT_TRUE(inherited.empty()) << "without FD_CLOEXEC:" << paths;
}

}  // namespace
