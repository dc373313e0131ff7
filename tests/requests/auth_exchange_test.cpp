// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "wlcproto.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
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
constexpr int32_t kAuthType = 0x1A;

const Bytes kMessage = {0x10, 0x20, 0x30};
// The pad's answer comes back as it is; this one is no valid frame.
const std::string kRawAnswer = bytes({0xFF, 0x00, 0x12, 0x34, 0x56});

class AuthExchangeTest : public wlctest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        driver.write("authtype", "0");
        driver.write("stream", "0");
        wlctest::stageAnswer(driver, kRawAnswer);
        response.assign(kResponseSize, kUntouched);
    }

    WlcStatus send(int32_t type, const uint8_t *data, size_t length, bool useResponse, size_t *responseLength,
                   int32_t timeoutMs = 0) {
        return sendWpcAuthRequest(type, data, length, useResponse ? response.data() : nullptr, responseLength,
                                  timeoutMs);
    }

    void expectResponse(const std::string &copied) const {
        Bytes expected(kResponseSize, kUntouched);
        std::copy(copied.begin(), copied.end(), expected.begin());
        EXPECT_EQ(response, expected);
    }

    // Nothing reached the driver: authtype and stream as staged, no packet.
    void expectNothingSent() const {
        EXPECT_EQ(driver.read("authtype"), "0");
        EXPECT_EQ(driver.read("stream"), "0");
        EXPECT_FALSE(driver.exists("txdata"));
        EXPECT_FALSE(driver.exists("txlen"));
    }

    Bytes response;
};

class AuthExchangeTypes : public AuthExchangeTest, public ::testing::WithParamInterface<int32_t> {};

// Every accepted type: the message goes out unframed on the authentication
// stream and the answer comes back byte for byte, without frame checks and
// without using up a sequence number.
TEST_P(AuthExchangeTypes, MessageOutAnswerBackUnframed) {
    size_t length = kResponseSize;
    LogCapture log;
    const double start = monotonicMs();
    EXPECT_EQ(send(GetParam(), kMessage.data(), kMessage.size(), true, &length), WLC_OK);
    EXPECT_LT(monotonicMs() - start, kUnpacedBelowMs) << "the first request slept";

    EXPECT_EQ(driver.read("authtype"), "1");
    EXPECT_EQ(driver.read("stream"), "1");
    EXPECT_EQ(driver.read("txdata"), std::string(kMessage.begin(), kMessage.end()));
    EXPECT_EQ(driver.read("txlen"), "3");
    EXPECT_EQ(length, kRawAnswer.size());
    expectResponse(kRawAnswer);
    EXPECT_EQ(log.lines(), Lines{"D/wlcproto: Received 5 bytes: ff ..."});
    EXPECT_EQ(wlctest::nextFrameSequence(), 1);
}

INSTANTIATE_TEST_SUITE_P(, AuthExchangeTypes, ::testing::Values(25, 26, 27));

// The whole 32-bit type is judged, before anything else: a wpc_ready that
// reads not ready is never consulted.
TEST_F(AuthExchangeTest, OtherTypesRefusedFirst) {
    struct TypeCase {
        int32_t type;
        const char *log;
    };
    const TypeCase cases[] = {
        {24, "E/wlcproto: Invalid type: 18"},
        {28, "E/wlcproto: Invalid type: 1c"},
        {0x119, "E/wlcproto: Invalid type: 119"},
        {-25, "E/wlcproto: Invalid type: ffffffe7"},
    };
    driver.write("wpc_ready", "0");
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.type);
        size_t length = kResponseSize;
        LogCapture log;
        EXPECT_EQ(send(c.type, kMessage.data(), kMessage.size(), true, &length), WLC_ERR_INVALID);
        EXPECT_EQ(log.lines(), Lines{c.log});
        EXPECT_EQ(length, kResponseSize);
    }
    expectNothingSent();
}

TEST_F(AuthExchangeTest, NotReadyRefused) {
    driver.write("wpc_ready", "0\n");
    size_t length = kResponseSize;
    LogCapture log;
    EXPECT_EQ(send(kAuthType, kMessage.data(), kMessage.size(), true, &length), WLC_ERR_IO);
    EXPECT_EQ(log.lines(), Lines{"W/wlcproto: WPC not ready"});
    EXPECT_EQ(length, kResponseSize);
    expectResponse("");
    expectNothingSent();
}

struct MessageCase {
    const char *id;
    size_t length;
    bool nullData;
    bool nullResponseLength;
    WlcStatus status;
    Lines log;
    const char *txlen;  // null: nothing may be sent
};

void PrintTo(const MessageCase &c, std::ostream *out) { *out << c.id; }

const MessageCase kMessageCases[] = {
    {"LongestMessage",
     WLC_BUFFER_SIZE,
     false,
     false,
     WLC_OK,
     {"D/wlcproto: Received 5 bytes: ff ..."},
     "400"},
    {"EmptyMessage", 0, true, false, WLC_OK, {"D/wlcproto: Received 5 bytes: ff ..."}, "0"},
    {"MessageTooLong",
     WLC_BUFFER_SIZE + 1,
     false,
     false,
     WLC_ERR_INVALID,
     {"E/wlcproto: Data too long: 0401"},
     nullptr},
    {"NullDataWithLength",
     1,
     true,
     false,
     WLC_ERR_INVALID,
     {"E/wlcproto: No data for length: 0001"},
     nullptr},
    {"NoResponseLength", 3, false, true, WLC_ERR_INVALID, {}, nullptr},
};

class AuthExchangeMessages : public AuthExchangeTest, public ::testing::WithParamInterface<MessageCase> {};

// A refused message touches no attribute but wpc_ready: the driver is
// ready here, and would it be read late, rxdata being absent would show.
TEST_P(AuthExchangeMessages, SizesAndPointersCheckedBeforeAnythingIsSent) {
    const MessageCase &c = GetParam();
    driver.write("wpc_ready", "1");
    if (c.status != WLC_OK) driver.remove("rxdata");
    Bytes message(WLC_BUFFER_SIZE + 1);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i * 13 + 5);
    size_t length = kResponseSize;
    LogCapture log;
    EXPECT_EQ(send(kAuthType, c.nullData ? nullptr : message.data(), c.length, true,
                   c.nullResponseLength ? nullptr : &length),
              c.status);
    EXPECT_EQ(log.lines(), c.log);
    if (c.txlen == nullptr) {
        expectNothingSent();
        EXPECT_EQ(length, kResponseSize);
        expectResponse("");
    } else {
        EXPECT_EQ(driver.read("txdata"), std::string(message.begin(), message.begin() + c.length));
        EXPECT_EQ(driver.read("txlen"), c.txlen);
        expectResponse(kRawAnswer);
    }
}

INSTANTIATE_TEST_SUITE_P(, AuthExchangeMessages, ::testing::ValuesIn(kMessageCases),
                         [](const ::testing::TestParamInfo<MessageCase> &info) { return info.param.id; });

struct AnswerCase {
    const char *id;
    std::string answer;
    bool useResponse;
    size_t capacity;
    WlcStatus status;
    std::string copied;
    size_t lengthAfter;
    Lines problems;
    bool probeDeadline;  // check that the answer moved the pacing deadline (250 ms)
};

void PrintTo(const AnswerCase &c, std::ostream *out) { *out << c.id; }

const AnswerCase kAnswerCases[] = {
    {"AnswerFillsTheCapacity", kRawAnswer, true, 5, WLC_OK, kRawAnswer, 5, {}, false},
    {"CapacityToSpare", kRawAnswer, true, 8, WLC_OK, kRawAnswer, 5, {}, false},
    {"AnswerOneByteTooLong",
     kRawAnswer,
     true,
     4,
     WLC_ERR_INVALID,
     "",
     4,
     {"E/wlcproto: Rxlen too large: 05 len=04"},
     true},
    {"NoResponse", kRawAnswer, false, 8, WLC_OK, "", 8, {}, false},
    {"NoResponseStillChecksTheSize",
     kRawAnswer,
     false,
     4,
     WLC_ERR_INVALID,
     "",
     4,
     {"E/wlcproto: Rxlen too large: 05 len=04"},
     false},
    {"ErrorFrameIsJustBytes",
     bytes({0x3F, 0x01, 0x05, 0x83}),
     true,
     8,
     WLC_OK,
     bytes({0x3F, 0x01, 0x05, 0x83}),
     4,
     {},
     false},
};

class AuthExchangeAnswers : public AuthExchangeTest, public ::testing::WithParamInterface<AnswerCase> {};

// The whole answer is measured against the caller's capacity, with nothing
// taken off for a frame; an answer that was read moves the pacing deadline
// even when it does not fit.
TEST_P(AuthExchangeAnswers, CopiesTheAnswerOnlyWhenItFits) {
    const AnswerCase &c = GetParam();
    wlctest::stageAnswer(driver, c.answer);
    size_t length = c.capacity;
    LogCapture log;
    // The gap is measured from before the call: the answer read inside it
    // sets the deadline, and neither the rest of the call nor the checks
    // below (slow under valgrind and emulation) may eat into the bound.
    const double called = monotonicMs();
    EXPECT_EQ(send(kAuthType, kMessage.data(), kMessage.size(), c.useResponse, &length), c.status);
    EXPECT_EQ(wlctest::problems(log), c.problems);
    EXPECT_EQ(length, c.lengthAfter);
    expectResponse(c.copied);
    if (c.probeDeadline) {
        wlctest::pacingWaitMs();
        EXPECT_GE(monotonicMs() - called, kPacedAtLeastMs) << "the deadline did not move";
    }
}

INSTANTIATE_TEST_SUITE_P(, AuthExchangeAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) { return info.param.id; });

struct TransferFailure {
    const char *id;
    std::function<void(const DriverDir &)> prepare;
    WlcStatus status;
    Lines log;
};

void PrintTo(const TransferFailure &c, std::ostream *out) { *out << c.id; }

const TransferFailure kTransferFailures[] = {
    {"AuthtypeAbsent", [](const DriverDir &d) { d.remove("authtype"); }, WLC_ERR_NOT_FOUND, {}},
    {"AuthtypeRefused",
     [](const DriverDir &d) { wlctest::makeRefusingWrites(d.path("authtype")); },
     WLC_ERR_IO,
     {"E/wlcproto: Failed to write @authtype, err 28: No space left on device"}},
    {"NoAnswerInTime",
     [](const DriverDir &d) { d.write("rxdone", "0"); },
     WLC_ERR_TIMEOUT,
     {"I/wlcproto: Run ccreset done", "E/wlcproto: Error waiting for rx packet: 9"}},
};

class AuthExchangeTransfer : public AuthExchangeTest,
                             public ::testing::WithParamInterface<TransferFailure> {};

// A failed exchange hands its status back unchanged, with no log of its
// own, copies nothing and leaves the pacing deadline alone.
TEST_P(AuthExchangeTransfer, FailuresPassThrough) {
    const TransferFailure &c = GetParam();
    c.prepare(driver);
    size_t length = kResponseSize;
    LogCapture log;
    EXPECT_EQ(send(kAuthType, kMessage.data(), kMessage.size(), true, &length, 20), c.status);
    EXPECT_EQ(log.lines(), wlctest::withPaths(driver, c.log));
    EXPECT_EQ(length, kResponseSize);
    expectResponse("");
    EXPECT_LT(wlctest::pacingWaitMs(), kUnpacedBelowMs) << "the deadline moved";
}

INSTANTIATE_TEST_SUITE_P(, AuthExchangeTransfer, ::testing::ValuesIn(kTransferFailures),
                         [](const ::testing::TestParamInfo<TransferFailure> &info) { return info.param.id; });

// Plain files read back what was written, so only the driver's '1' and the
// attribute's failures show here; 'B' and 'Y' need a driver.
TEST_F(AuthExchangeTest, AuthStartWritesOneAndJudgesTheReadBack) {
    struct StartCase {
        const char *name;
        std::function<void(const DriverDir &)> prepare;
        WlcStatus status;
        Lines log;
        bool readsBackOne;
    };
    const auto linkTo = [](const char *target) {
        return [target](const DriverDir &d) {
            d.remove("authstart");
            ASSERT_EQ(symlink(target, d.path("authstart").c_str()), 0);
        };
    };
    const StartCase cases[] = {
        {"stored and read back", [](const DriverDir &d) { d.write("authstart", "0"); }, WLC_OK, {}, true},
        {"cannot be opened",
         [](const DriverDir &d) { d.makeUnopenable("authstart"); },
         WLC_OK,
         {"W/wlcproto: Cannot open authstart path: @authstart"},
         false},
        {"reads back nothing", linkTo("/dev/null"), WLC_ERR_IO, {}, false},
        {"reads back a zero byte", linkTo("/dev/zero"), WLC_ERR_IO, {}, false},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        driver.remove("authstart");
        c.prepare(driver);
        LogCapture log;
        EXPECT_EQ(setAuthStart(), c.status);
        EXPECT_EQ(log.lines(), wlctest::withPaths(driver, c.log));
        if (c.readsBackOne) {
            EXPECT_EQ(driver.read("authstart"), "1");
        }
    }
}

}  // namespace
