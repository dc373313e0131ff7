// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The library's request paths end to end through the simulated driver:
// the three request kinds, waits that the driver ends by signalling, the
// channel reset, and the pacing between requests as the trace shows it.
#include <csignal>
#include <functional>
#include <sys/time.h>

#include <gtest/gtest.h>

#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/sim_test_util.h"
#include "wlcproto.h"

namespace wlctest {
namespace {

// The data of the writes to @p attr, in order.
std::vector<std::string> writesTo(const SimHarness &sim, const std::string &attr, size_t mark = 0) {
    std::vector<std::string> out;
    for (const wlcsim::TraceEvent &e : sim.traceEvents("write", attr, mark))
        out.push_back(e.hex);
    return out;
}

class SimRequests : public ::testing::Test {
protected:
    void SetUp() override { START_SIM(sim); }
    SimHarness sim;
};

TEST_F(SimRequests, PropRequestSendsAFrameOnTheProprietaryStream) {
    ASSERT_TRUE(sim.command("reply 5 aabbcc"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        DescriptorLeakCheck leaks;
        uint8_t response[16] = {};
        size_t responseLength = sizeof response;
        const uint8_t payload[] = {0x01, 0x02};
        ASSERT_EQ(sendPropRequest(0x05, payload, sizeof payload, response, &responseLength, 1000), WLC_OK);
        EXPECT_EQ(responseLength, 3u);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(response), 3), bytes({0xaa, 0xbb, 0xcc}));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "D/wlcproto: header: 0x25 0x02, crc: 0x9c",
                                   "D/wlcproto: data: 0x01 0x02",
                                   "D/wlcproto: Received 6 bytes: 25 ...",
                               }));
    });
    EXPECT_EQ(writesTo(sim, "txdata"), std::vector<std::string>{"250201029c"});
    EXPECT_EQ(writesTo(sim, "txlen"), std::vector<std::string>{"35"});   // "5"
    EXPECT_EQ(writesTo(sim, "stream"), std::vector<std::string>{"33"});  // "3"
    EXPECT_TRUE(writesTo(sim, "authtype").empty());

    // The order on the driver: wpc_ready, the discard read of rxdata, the
    // stream, txdata then txlen, txdone, rxdone, rxlen, rxdata (a done flag
    // is opened again after each wake, so repeats are folded).
    std::vector<std::string> opened;
    for (const wlcsim::TraceEvent &e : sim.traceEvents("open"))
        if (opened.empty() || opened.back() != e.attr) opened.push_back(e.attr);
    EXPECT_EQ(opened, (std::vector<std::string>{"wpc_ready", "rxdata", "stream", "txdata", "txlen", "txdone",
                                                "rxdone", "rxlen", "rxdata"}));
}

// Before each request the library reads rxdata once and drops what it got:
// the driver sees that read on the handle opened for it, before the
// request's txdata write. An open and close alone would leave the driver's
// last answer unread.
TEST_F(SimRequests, EveryRequestReadsRxdataBeforeWritingTxdata) {
    const struct {
        const char *name;
        std::function<WlcStatus()> request;
    } cases[] = {
        {"prop",
         [] {
             uint8_t response[8];
             size_t len = sizeof response;
             return sendPropRequest(0x05, nullptr, 0, response, &len, 1000);
         }},
        {"bidi",
         [] {
             uint8_t response[8];
             size_t len = sizeof response;
             return sendBidiRequest(0x05, nullptr, 0, response, &len);
         }},
        {"auth",
         [] {
             const uint8_t message[] = {0x01};
             uint8_t response[8];
             size_t len = sizeof response;
             return sendWpcAuthRequest(0x19, message, sizeof message, response, &len, 1000);
         }},
    };
    ASSERT_TRUE(sim.command("auth_reply 01"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = sim.traceMark();
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            EXPECT_EQ(c.request(), WLC_OK);
        });
        const std::vector<wlcsim::TraceEvent> txdata = sim.traceEvents("write", "txdata", mark);
        const std::vector<wlcsim::TraceEvent> opens = sim.traceEvents("open", "rxdata", mark);
        ASSERT_EQ(txdata.size(), 1u);
        ASSERT_FALSE(opens.empty());
        ASSERT_LT(opens[0].tsNs, txdata[0].tsNs);
        std::vector<wlcsim::TraceEvent> discard;
        for (const wlcsim::TraceEvent &r : sim.traceEvents("read", "rxdata", mark))
            if (r.fh == opens[0].fh && r.tsNs < txdata[0].tsNs) discard.push_back(r);
        ASSERT_EQ(discard.size(), 1u) << "the discard read reached the driver as this many reads";
        EXPECT_EQ(discard[0].offset, 0);
        EXPECT_TRUE(discard[0].error.empty()) << discard[0].json;
    }
}

TEST_F(SimRequests, BidiRequestSkipsReadinessAndStream) {
    ASSERT_TRUE(sim.command("fault wpc_not_ready"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        uint8_t response[8] = {};
        size_t responseLength = sizeof response;
        const uint8_t payload[] = {0x7e};
        ASSERT_EQ(sendBidiRequest(0x03, payload, 1, response, &responseLength), WLC_OK);
        EXPECT_EQ(responseLength, 1u);
        EXPECT_EQ(response[0], 0x7e);
    });
    EXPECT_EQ(writesTo(sim, "txdata"), std::vector<std::string>{frameHex(0x03, 1, bytes({0x7e}))});
    EXPECT_TRUE(sim.traceEvents("open", "wpc_ready").empty());
    EXPECT_TRUE(writesTo(sim, "stream").empty());
}

TEST_F(SimRequests, AuthRequestCarriesRawBytesOnTheAuthenticationStream) {
    ASSERT_TRUE(sim.command("auth_reply 30313233"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        DescriptorLeakCheck leaks;
        uint8_t response[8] = {};
        size_t responseLength = sizeof response;
        const uint8_t message[] = {0xde, 0xad, 0xbe};
        ASSERT_EQ(sendWpcAuthRequest(0x19, message, sizeof message, response, &responseLength, 1000), WLC_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(response), responseLength), "0123");
        // The exchange used no sequence number: the next frame carries 1.
        size_t none = 0;
        ASSERT_EQ(sendBidiRequest(0x04, nullptr, 0, nullptr, &none), WLC_OK);
    });
    EXPECT_EQ(writesTo(sim, "authtype"), std::vector<std::string>{"31"});
    EXPECT_EQ(writesTo(sim, "stream"), std::vector<std::string>{"31"});
    auto tx = sim.traceEvents("tx");
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_EQ(tx[0].mode, "auth");
    EXPECT_EQ(tx[0].hex, "deadbe");
    EXPECT_EQ(tx[1].hex, frameHex(0x04, 1, ""));
}

TEST_F(SimRequests, AuthStartReportsTheDriversAnswer) {
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        EXPECT_EQ(setAuthStart(), WLC_OK);
        ASSERT_TRUE(sim.command("fault authstart_busy"));
        EXPECT_EQ(setAuthStart(), WLC_ERR_BUSY);
        ASSERT_TRUE(sim.command("fault missing authstart"));
        LogCapture log;
        EXPECT_EQ(setAuthStart(), WLC_OK);
        EXPECT_EQ(
            noticeLines(log.lines()),
            std::vector<std::string>{"W/wlcproto: Cannot open authstart path: " + sim.path("authstart")});
    });
    EXPECT_EQ(writesTo(sim, "authstart"), (std::vector<std::string>{"31", "31"}));
}

// A done flag that rises late ends the wait when the driver signals it:
// promptly, and with the thread asleep in poll rather than spinning. The
// driver sees how often its flag is polled and read: a thread asleep in poll
// asks a few times per wait, a spinning one thousands. Unlike CPU time, the
// count does not grow on a slow host or under valgrind.
TEST_F(SimRequests, LateDoneFlagWakesTheWaitWithoutBusyPolling) {
    struct Case {
        const char *delays;
        const char *flag;
    } cases[] = {{"delay txdone 200", "txdone"}, {"delay rxdone 200", "rxdone"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delays);
        ASSERT_TRUE(sim.command("reset"));
        ASSERT_TRUE(sim.command(c.delays));
        size_t mark = sim.traceMark();
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            uint8_t response[8];
            size_t responseLength = sizeof response;
            long long start = monotonicMs();
            ASSERT_EQ(sendPropRequest(0x01, nullptr, 0, response, &responseLength, 5000), WLC_OK);
            long long elapsed = monotonicMs() - start;
            EXPECT_GE(elapsed, 195);
            EXPECT_LT(elapsed, 3000) << "hang guard";
        });
        size_t polls = sim.traceEvents("poll", c.flag, mark).size();
        size_t reads = sim.traceEvents("read", c.flag, mark).size();
        EXPECT_GE(polls, 1u);
        EXPECT_LE(polls + reads, 8u) << polls << " polls and " << reads << " reads of " << c.flag;
    }
}

TEST_F(SimRequests, SpuriousWakesRestartTheWaitWithItsFullTimeout) {
    // The answer comes after 600 ms; wakes with rxdone still 0 come every
    // 150 ms, so a 300 ms receive wait never runs out.
    ASSERT_TRUE(sim.command("delay rxdone 600"));
    ASSERT_TRUE(sim.command("fault spurious_rxdone 3"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        uint8_t response[8];
        size_t responseLength = sizeof response;
        long long start = monotonicMs();
        EXPECT_EQ(sendPropRequest(0x01, nullptr, 0, response, &responseLength, 300), WLC_OK);
        EXPECT_GE(monotonicMs() - start, 590);
    });
    // Each wake is confirmed by opening the flag anew: the first open and
    // one per wake (three spurious, one real).
    EXPECT_EQ(sim.traceEvents("open", "rxdone").size(), 5u);
    EXPECT_EQ(sim.state()["counters"]["ccresets"], 0);

    // Without the wakes the same wait runs out and resets the channel.
    ASSERT_TRUE(sim.command("clear"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        uint8_t response[8];
        size_t responseLength = sizeof response;
        EXPECT_EQ(sendPropRequest(0x01, nullptr, 0, response, &responseLength, 300), WLC_ERR_TIMEOUT);
        EXPECT_EQ(noticeLines(log.lines()), (std::vector<std::string>{
                                                "I/wlcproto: Run ccreset done",
                                                "E/wlcproto: Error waiting for rx packet: 9",
                                            }));
    });
    EXPECT_EQ(sim.state()["counters"]["ccresets"], 1);
    EXPECT_EQ(writesTo(sim, "ccreset"), std::vector<std::string>{"31"});
}

// After a channel reset the driver takes the next request as usual.
TEST_F(SimRequests, RequestAfterAChannelResetSucceeds) {
    ASSERT_TRUE(sim.command("fault rxdone_never"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        uint8_t response[8];
        size_t responseLength = sizeof response;
        const uint8_t payload[] = {0x42};
        ASSERT_EQ(sendPropRequest(0x02, payload, 1, response, &responseLength, 50), WLC_ERR_TIMEOUT);
        ASSERT_TRUE(sim.command("clear rxdone_never"));
        ASSERT_EQ(sendPropRequest(0x02, payload, 1, response, &responseLength, 1000), WLC_OK);
        EXPECT_EQ(responseLength, 1u);
        EXPECT_EQ(response[0], 0x42);
    });
    auto tx = sim.traceEvents("tx");
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_EQ(tx[1].hex, frameHex(0x02, 2, bytes({0x42})));
}

// Requests of every kind start at least 250 ms after the previous answer
// was read, measured on the driver's side (the trace's monotonic clock).
TEST_F(SimRequests, PacingKeepsRequestsApartAcrossKinds) {
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        uint8_t response[64];
        size_t len = sizeof response;
        ASSERT_EQ(sendPropRequest(0x01, nullptr, 0, response, &len, 1000), WLC_OK);
        len = sizeof response;
        ASSERT_EQ(sendBidiRequest(0x01, nullptr, 0, response, &len), WLC_OK);
        len = sizeof response;
        const uint8_t message[] = {0x01};
        ASSERT_EQ(sendWpcAuthRequest(0x1a, message, 1, response, &len, 1000), WLC_OK);
        len = sizeof response;
        ASSERT_EQ(sendPropRequest(0x01, nullptr, 0, response, &len, 1000), WLC_OK);
    });
    // Each request opens rxdata twice: the discard read, then the answer.
    auto opens = sim.traceEvents("open", "rxdata");
    auto reads = sim.traceEvents("read", "rxdata");
    ASSERT_EQ(opens.size(), 8u);
    for (size_t request = 1; request < 4; ++request) {
        SCOPED_TRACE(request);
        // The last read of the previous answer, and this request's discard open.
        long long answerRead = 0;
        long long fh = opens[2 * request - 1].fh;
        for (const wlcsim::TraceEvent &r : reads)
            if (r.fh == fh) answerRead = r.tsNs;
        long long next = opens[2 * request].tsNs;
        ASSERT_GT(answerRead, 0);
        EXPECT_GE(next - answerRead, 249 * 1000000LL);
    }
}

void onAlarm(int) {}

// A signal handler that interrupts the wait in poll or the pacing sleep
// (no SA_RESTART) cuts neither short.
TEST_F(SimRequests, SignalsDoNotCutTheWaitOrThePacingShort) {
    ASSERT_TRUE(sim.command("delay rxdone 300"));
    runInFreshProcess([&] {
        struct sigaction sa = {};
        sa.sa_handler = onAlarm;
        sigemptyset(&sa.sa_mask);
        ASSERT_EQ(sigaction(SIGALRM, &sa, nullptr), 0);
        struct itimerval every20ms = {{0, 20000}, {0, 20000}};
        ASSERT_EQ(setitimer(ITIMER_REAL, &every20ms, nullptr), 0);
        ASSERT_EQ(initWlcProto(), 0);
        uint8_t response[8];
        size_t len = sizeof response;
        EXPECT_EQ(sendPropRequest(0x01, nullptr, 0, response, &len, 5000), WLC_OK);
        len = sizeof response;
        EXPECT_EQ(sendBidiRequest(0x01, nullptr, 0, response, &len), WLC_OK);
        struct itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
    });
    auto opens = sim.traceEvents("open", "rxdata");
    auto reads = sim.traceEvents("read", "rxdata");
    ASSERT_EQ(opens.size(), 4u);
    long long answerRead = 0;
    for (const wlcsim::TraceEvent &r : reads)
        if (r.fh == opens[1].fh) answerRead = r.tsNs;
    long long next = opens[2].tsNs;
    EXPECT_GE(next - answerRead, 249 * 1000000LL);
    EXPECT_EQ(sim.state()["counters"]["ccresets"], 0);
}

// The answer frame is compared with the caller's capacity before it is
// checked; nothing is copied when it does not fit.
TEST_F(SimRequests, AnswerLargerThanTheCapacityIsRefused) {
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        uint8_t response[4] = {0xee};
        size_t len = 1;
        const uint8_t payload[] = {0x01, 0x02};
        EXPECT_EQ(sendPropRequest(0x05, payload, 2, response, &len, 1000), WLC_ERR_INVALID);
        EXPECT_EQ(sendBidiRequest(0x05, payload, 2, response, &len), WLC_ERR_INVALID);
        EXPECT_EQ(len, 1u);
        EXPECT_EQ(response[0], 0xee);
        EXPECT_EQ(noticeLines(log.lines()), (std::vector<std::string>{
                                                "E/wlcproto: Rxlen too large: 05 len=01",
                                                "E/wlcproto: Rxlen too large: 05 len=01",
                                            }));
        len = 2;
        EXPECT_EQ(sendPropRequest(0x05, payload, 2, response, &len, 1000), WLC_OK);
        EXPECT_EQ(len, 2u);
    });
}

}  // namespace
}  // namespace wlctest
