// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transport/data_request.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/exchange.h"
#include "support/failing_clock.h"
#include "support/library_test.h"
#include "support/signal_timer.h"
#include "support/special_files.h"

namespace {

using Lines = std::vector<std::string>;
using wlc::sendDataRequest;
using wlctest::DriverDir;
using wlctest::kPacedAtLeastMs;
using wlctest::kUnpacedBelowMs;
using wlctest::LogCapture;
using wlctest::monotonicMs;
using wlctest::pacingWaitMs;

const std::string kRequest = "REQ01";
const std::string kAnswer = "ANSWER";

TEST(Pacing, FreshLibraryDoesNotWait) { EXPECT_LT(pacingWaitMs(), kUnpacedBelowMs); }

// The gap is 250 ms, counted from the moment the deadline was set, in whole
// milliseconds, and a signal that cuts the sleep short does not end it.
TEST(Pacing, GapHoldsThroughSignals) {
    const double start = monotonicMs();
    wlc::scheduleNextRequest();
    wlctest::SignalTimer signals(20);
    wlc::waitForNextRequest();
    const double elapsed = monotonicMs() - start;
    signals.stop();
    EXPECT_GE(signals.delivered(), 1) << "no signal landed in the sleep";
    EXPECT_GE(elapsed, 248.0);  // 250 ms, less the clock's rounding to whole ms
}

class DataRequestTest : public wlctest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        driver.write("authtype", "0");
        driver.write("stream", "0");
        wlctest::stageAnswer(driver, kAnswer);
    }

    // One request of kRequest on @p streamType; the buffer is left in
    // buffer_, the length in responseLength_.
    WlcStatus send(uint32_t streamType, int32_t timeoutMs = 0) {
        memset(buffer_, 0, sizeof buffer_);
        memcpy(buffer_, kRequest.data(), kRequest.size());
        responseLength_ = WLC_BUFFER_SIZE;
        return sendDataRequest(streamType, buffer_, kRequest.size(), &responseLength_, timeoutMs);
    }

    std::string answer() const {
        return std::string(reinterpret_cast<const char *>(buffer_), responseLength_);
    }

    uint8_t buffer_[WLC_BUFFER_SIZE];
    size_t responseLength_ = 0;
};

TEST_F(DataRequestTest, DrainReadsRxdataWithoutChangingIt) {
    LogCapture log;
    EXPECT_EQ(wlc::drainRxData(), WLC_OK);
    EXPECT_EQ(driver.read("rxdata"), kAnswer);
    driver.remove("rxdata");
    EXPECT_EQ(wlc::drainRxData(), WLC_ERR_IO);
    EXPECT_EQ(log.lines(), wlctest::withPaths(driver, {"E/wlcproto: Cannot open for read: @rxdata"}));
}

// What a request left in an attribute: absent, anything (not examined), or
// exactly this text.
const char *const kAbsent = nullptr;
const char *const kNotExamined = "*";

enum Sent { kNothingSent, kRequestSent, kDataRefused };

struct StreamCase {
    const char *id;
    uint32_t streamType;
    std::function<void(const DriverDir &)> prepare;
    int32_t timeoutMs;
    WlcStatus status;
    Lines log;
    const char *authtype;
    const char *stream;
    Sent sent;
};

void PrintTo(const StreamCase &c, std::ostream *out) { *out << c.id; }

class DataRequestStreams : public DataRequestTest, public ::testing::WithParamInterface<StreamCase> {
protected:
    void expectAttribute(const char *name, const char *expected) const {
        SCOPED_TRACE(name);
        if (expected == kAbsent) {
            EXPECT_FALSE(driver.exists(name));
        } else if (expected != kNotExamined) {
            EXPECT_EQ(driver.read(name), expected);
        }
    }
};

void nothing(const DriverDir &) {}

const StreamCase kStreamCases[] = {
    {"Proprietary",
     wlc::WLC_STREAM_PROP,
     nothing,
     0,
     WLC_OK,
     {"D/wlcproto: Received 6 bytes: 41 ..."},
     "0",
     "3",
     kRequestSent},
    {"Authentication",
     wlc::WLC_STREAM_AUTH,
     nothing,
     0,
     WLC_OK,
     {"D/wlcproto: Received 6 bytes: 41 ..."},
     "1",
     "1",
     kRequestSent},
    {"StreamTypeInHex",
     10,
     nothing,
     0,
     WLC_OK,
     {"D/wlcproto: Received 6 bytes: 41 ..."},
     "0",
     "a",
     kRequestSent},
    {"StreamAbsent",
     wlc::WLC_STREAM_PROP,
     [](const DriverDir &d) { d.remove("stream"); },
     0,
     WLC_OK,
     {"D/wlcproto: Received 6 bytes: 41 ..."},
     "0",
     kAbsent,
     kRequestSent},
    {"StreamUnopenable",
     wlc::WLC_STREAM_PROP,
     [](const DriverDir &d) { d.makeUnopenable("stream"); },
     0,
     WLC_OK,
     {"W/wlcproto: Cannot open for write: @stream", "D/wlcproto: Received 6 bytes: 41 ..."},
     "0",
     kNotExamined,
     kRequestSent},
    {"AuthtypeAbsent",
     wlc::WLC_STREAM_AUTH,
     [](const DriverDir &d) { d.remove("authtype"); },
     0,
     WLC_ERR_NOT_FOUND,
     {},
     kAbsent,
     "0",
     kNothingSent},
    {"AuthtypeUnopenable",
     wlc::WLC_STREAM_AUTH,
     [](const DriverDir &d) { d.makeUnopenable("authtype"); },
     0,
     WLC_ERR_IO,
     {"E/wlcproto: Cannot open for write: @authtype"},
     kNotExamined,
     "0",
     kNothingSent},
    {"AuthtypeRefused",
     wlc::WLC_STREAM_AUTH,
     [](const DriverDir &d) { wlctest::makeRefusingWrites(d.path("authtype")); },
     0,
     WLC_ERR_IO,
     {"E/wlcproto: Failed to write @authtype, err 28: No space left on device"},
     kNotExamined,
     "0",
     kNothingSent},
    {"RxdataUnopenable",
     wlc::WLC_STREAM_AUTH,
     [](const DriverDir &d) { d.remove("rxdata"); },
     0,
     WLC_ERR_IO,
     {"E/wlcproto: Cannot open for read: @rxdata"},
     "1",
     "0",
     kNothingSent},
    {"TxdataRefused",
     wlc::WLC_STREAM_PROP,
     [](const DriverDir &d) { wlctest::makeRefusingWrites(d.path("txdata")); },
     0,
     WLC_ERR_IO,
     {"E/wlcproto: Failed to write @txdata, err 28: No space left on device"},
     "0",
     "3",
     kDataRefused},
    {"AnswerLengthRefused",
     wlc::WLC_STREAM_PROP,
     [](const DriverDir &d) { d.write("rxlen", "0\n"); },
     0,
     WLC_ERR_INVALID,
     {"E/wlcproto: Error parsing rxlen: 0"},
     "0",
     "3",
     kRequestSent},
    {"NoAnswerWithinTheCallersWait",
     wlc::WLC_STREAM_AUTH,
     [](const DriverDir &d) { d.write("rxdone", "0"); },
     30,
     WLC_ERR_TIMEOUT,
     {"I/wlcproto: Run ccreset done", "E/wlcproto: Error waiting for rx packet: 9"},
     "1",
     "1",
     kRequestSent},
};

// Each case runs in a fresh process, so the pacing deadline starts at 0: a
// failed request must leave it there, and the next request goes at once.
TEST_P(DataRequestStreams, PreparesTheDriverAndReportsFailures) {
    const StreamCase &c = GetParam();
    c.prepare(driver);
    LogCapture log;
    const double start = monotonicMs();
    const WlcStatus status = send(c.streamType, c.timeoutMs);
    const double elapsed = monotonicMs() - start;

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(log.lines(), wlctest::withPaths(driver, c.log));
    expectAttribute("authtype", c.authtype);
    expectAttribute("stream", c.stream);
    switch (c.sent) {
    case kRequestSent:
        EXPECT_EQ(driver.read("txdata"), kRequest);
        EXPECT_EQ(driver.read("txlen"), "5");
        break;
    case kNothingSent:
        EXPECT_FALSE(driver.exists("txdata"));
        EXPECT_FALSE(driver.exists("txlen"));
        break;
    case kDataRefused: EXPECT_FALSE(driver.exists("txlen")); break;
    }
    if (c.status == WLC_OK) {
        EXPECT_EQ(answer(), kAnswer);
    } else {
        EXPECT_EQ(responseLength_, static_cast<size_t>(WLC_BUFFER_SIZE)) << "count changed on failure";
        EXPECT_LT(pacingWaitMs(), kUnpacedBelowMs) << "a failed request moved the pacing deadline";
    }
    EXPECT_GE(elapsed, c.timeoutMs - 1.0);
}

INSTANTIATE_TEST_SUITE_P(, DataRequestStreams, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase> &info) { return info.param.id; });

double realtimeMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double modifiedMs(const std::string &path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return 0;
    return static_cast<double>(status.st_mtim.tv_sec) * 1000.0 +
           static_cast<double>(status.st_mtim.tv_nsec) / 1e6;
}

// The first request goes at once; the next one sleeps until the gap after
// the first one's answer has passed, and only then touches the driver.
TEST_F(DataRequestTest, NextRequestWaitsTheGapAfterTheAnswer) {
    // The gap is bounded from before the first request, which reads the
    // answer that sets the deadline.
    const double firstStartWallClock = realtimeMs();
    const double firstStart = monotonicMs();
    ASSERT_EQ(send(wlc::WLC_STREAM_PROP), WLC_OK);
    EXPECT_LT(monotonicMs() - firstStart, kUnpacedBelowMs) << "the first request slept";

    ASSERT_EQ(send(wlc::WLC_STREAM_AUTH), WLC_OK);
    EXPECT_GE(monotonicMs() - firstStart, kPacedAtLeastMs);
    // File times come from a coarse clock that may lag by a tick.
    EXPECT_GE(modifiedMs(driver.path("authtype")) - firstStartWallClock, kPacedAtLeastMs - 15)
        << "the driver was written before the pacing sleep ended";
}

// Without a clock the pacing cannot see a deadline, so it does not sleep;
// and a deadline set without a clock reading is 250 ms after the clock's
// start, long past, so it holds no later request back.
TEST_F(DataRequestTest, UnreadableClockNeitherSleepsNorHoldsBack) {
    const Lines kClockError = {"E/wlcproto: Error: clock_getime() failed!!"};
    const struct {
        const char *name;
        int passing;  // readings that succeed before the clock fails
        bool sleeps;
        Lines log;
    } cases[] = {
        {"no clock at the start nor at the end", 0, false, {kClockError[0], kClockError[0]}},
        {"no clock at the end", 1, true, kClockError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wlc::scheduleNextRequest();
        LogCapture log;
        WlcStatus status;
        double elapsedMs;
        {
            wlctest::FailingClock clock(c.passing);
            const auto start = std::chrono::steady_clock::now();
            status = send(wlc::WLC_STREAM_PROP);
            elapsedMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        EXPECT_EQ(status, WLC_OK);
        EXPECT_EQ(answer(), kAnswer);
        if (c.sleeps) {
            EXPECT_GE(elapsedMs, kPacedAtLeastMs);
        } else {
            EXPECT_LT(elapsedMs, kUnpacedBelowMs) << "slept for a deadline it could not see";
        }
        EXPECT_EQ(wlctest::problems(log), c.log);
        EXPECT_LT(pacingWaitMs(), kUnpacedBelowMs) << "the deadline holds the next request back";
    }
}

}  // namespace
