// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The driver model and the pad model at the attribute level: what a
// transmission makes appear in rxlen/rxdata, with each answer fault, and how
// the done flags move.
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/sim_test_util.h"

namespace wlctest {
namespace {

const std::string kRequest = frame(0x05, 1, std::string("\x01\x02", 2));  // 25 02 01 02 9c

TEST(WlcsimPad, AnswersFramesWithTheRequestsTypeAndSequence) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_EQ(kRequest, std::string("\x25\x02\x01\x02\x9c", 5));
    RawExchange echo = transmit(sim, kRequest);
    ASSERT_TRUE(echo.answered);
    EXPECT_EQ(echo.rxdata, kRequest);
    EXPECT_EQ(echo.rxlen, "5\n");

    ASSERT_TRUE(sim.command("reply 5 aabbcc"));
    RawExchange scripted = transmit(sim, kRequest);
    ASSERT_TRUE(scripted.answered);
    EXPECT_EQ(scripted.rxdata, std::string("\x25\x03\xaa\xbb\xcc\xf7", 6));
    EXPECT_EQ(scripted.rxlen, "6\n");

    // Another type still echoes; the sequence number follows the request.
    std::string other = frame(0x07, 6, "Z");
    RawExchange e = transmit(sim, other);
    ASSERT_TRUE(e.answered);
    EXPECT_EQ(e.rxdata, other);

    // Not a valid frame: no answer.
    RawExchange bad = transmit(sim, std::string("\x25\x02\x01\x02\x00", 5), 300);
    EXPECT_FALSE(bad.answered);
    EXPECT_EQ(sim.traceEvents("pad").back().what, "invalid request");
}

TEST(WlcsimPad, AnswerFaultsShapeTheBytes) {
    struct Case {
        const char *fault;
        std::string rxdata;
        std::string rxlen;
    } cases[] = {
        {"bad_crc", std::string("\x25\x02\x01\x02\x63", 5), "5\n"},
        {"wrong_seq", frame(0x05, 2, std::string("\x01\x02", 2)), "5\n"},
        {"wrong_type", frame(0x06, 1, std::string("\x01\x02", 2)), "5\n"},
        {"wrong_type 9", frame(0x09, 1, std::string("\x01\x02", 2)), "5\n"},
        {"bad_length", std::string("\x25\x03\x01\x02\x9c", 5), "5\n"},
        {"trailing_bytes 2", kRequest + "\xee\xee", "7\n"},
        {"error_frame 5", std::string("\x3f\x01\x05\x83", 4), "4\n"},
        {"error_frame 0", std::string("\x3f\x01\x00\x98", 4), "4\n"},
        {"rxlen_excess 3", kRequest, "8\n"},
        {"rxlen_nodigits", kRequest, "n/a\n"},
    };
    SimHarness sim;
    START_SIM(sim);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(sim.command(std::string("fault ") + c.fault));
        RawExchange e = transmit(sim, kRequest);
        ASSERT_TRUE(e.answered);
        EXPECT_EQ(e.rxdata, c.rxdata);
        EXPECT_EQ(e.rxlen, c.rxlen);
        ASSERT_TRUE(sim.command("clear"));
    }
}

TEST(WlcsimPad, AuthenticationMessagesGetScriptedRawAnswers) {
    SimHarness sim;
    START_SIM(sim, R"({"auth_replies": ["0102", "030405"]})");
    const std::string message = "\x10\x20\x30";
    auto authExchange = [&] {
        EXPECT_EQ(writeOnce(sim.path("authtype"), "1"), 0);
        EXPECT_EQ(writeOnce(sim.path("stream"), "1"), 0);
        return transmit(sim, message);
    };
    RawExchange first = authExchange();
    RawExchange second = authExchange();
    RawExchange third = authExchange();
    EXPECT_EQ(first.rxdata, std::string("\x01\x02", 2));
    EXPECT_EQ(second.rxdata, std::string("\x03\x04\x05", 3));
    EXPECT_EQ(third.rxdata, std::string("\x03\x04\x05", 3)) << "the last answer repeats";
    EXPECT_EQ(second.rxlen, "3\n");

    // A later transmission without the stream marks is framed again, even
    // though authtype still reads 1.
    EXPECT_EQ(writeOnce(sim.path("stream"), "3"), 0);
    RawExchange framed = transmit(sim, kRequest);
    EXPECT_EQ(framed.rxdata, kRequest);
    EXPECT_EQ(sim.state()["counters"]["auth_messages"], 3);

    auto tx = sim.traceEvents("tx");
    ASSERT_EQ(tx.size(), 4u);
    EXPECT_EQ(tx[0].mode, "auth");
    EXPECT_EQ(tx[0].hex, "102030");
    EXPECT_EQ(tx[3].mode, "framed");
}

TEST(WlcsimPad, DoneFlagsFollowTheConfiguredDelaysAndTheChannelReset) {
    SimHarness sim;
    START_SIM(sim, R"({"delays": {"txdone_ms": 120, "rxdone_ms": 150}})");
    ASSERT_EQ(writeOnce(sim.path("txdata"), kRequest), 0);
    long long start = monotonicMs();
    ASSERT_EQ(writeOnce(sim.path("txlen"), "5"), 0);
    EXPECT_EQ(sim.read("txdone"), "0\n");
    EXPECT_EQ(sim.read("rxdone"), "0\n");

    auto waitFor = [&](const char *attr) {
        int fd = open(sim.path(attr).c_str(), O_RDONLY);
        char c = 0;
        while (pread(fd, &c, 1, 0) == 1 && c != '1' && monotonicMs() - start < 3000) {
            struct pollfd p = {fd, POLLPRI | POLLERR, 0};
            poll(&p, 1, 3000);
        }
        close(fd);
        return monotonicMs() - start;
    };
    long long txdoneAt = waitFor("txdone");
    long long rxdoneAt = waitFor("rxdone");
    // Lower bounds from the start only: on a loaded machine (or under
    // emulation) txdone may be seen late, so rxdone's delay is checked
    // against when the simulator raised txdone, not when the test saw it.
    EXPECT_GE(txdoneAt, 115);
    EXPECT_GE(rxdoneAt, 115 + 150);
    EXPECT_LT(rxdoneAt, 3000);

    // A channel reset drops both flags and the answer in progress.
    ASSERT_EQ(writeOnce(sim.path("txdata"), kRequest), 0);
    ASSERT_EQ(writeOnce(sim.path("txlen"), "5"), 0);
    ASSERT_EQ(writeOnce(sim.path("ccreset"), "1"), 0);
    // A step timed after both delays: once it has run, a dropped answer
    // would have come.
    const size_t mark = sim.traceMark();
    ASSERT_TRUE(sim.command("at 300ms notify alignment"));
    sim.waitFor("change", "alignment", mark);
    EXPECT_TRUE(sim.traceEvents("pad", "", mark).empty());
    EXPECT_EQ(sim.read("txdone"), "0\n");
    EXPECT_EQ(sim.read("rxdone"), "0\n");
    EXPECT_EQ(sim.state()["counters"]["ccresets"], 1);
    EXPECT_EQ(sim.state()["counters"]["answers"], 1);
    EXPECT_EQ(writeOnce(sim.path("ccreset"), "0"), EINVAL);
}

TEST(WlcsimPad, SpuriousWakesComeWithTheFlagStillDown) {
    SimHarness sim;
    START_SIM(sim, R"({"delays": {"txdone_ms": 1, "rxdone_ms": 400}, "faults": ["spurious_rxdone 3"]})");
    ASSERT_EQ(writeOnce(sim.path("txdata"), kRequest), 0);
    int fd = open(sim.path("rxdone").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char c = 0;
    ASSERT_EQ(pread(fd, &c, 1, 0), 1);
    ASSERT_EQ(writeOnce(sim.path("txlen"), "5"), 0);
    std::string seen;
    for (int i = 0; i < 10 && c != '1'; ++i) {
        struct pollfd p = {fd, POLLPRI | POLLERR, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1) << "no wake after " << seen;
        ASSERT_EQ(pread(fd, &c, 1, 0), 1);
        seen.push_back(c);
    }
    close(fd);
    // Clearing the flag at the txlen write may or may not wake first
    // (it already read 0); then three spurious wakes and the rise.
    ASSERT_GE(seen.size(), 4u) << seen;
    EXPECT_EQ(seen.substr(seen.size() - 4), "0001");
    auto spurious = sim.traceEvents("change", "rxdone");
    int count = 0;
    for (const wlcsim::TraceEvent &e : spurious)
        count += e.spurious ? 1 : 0;
    EXPECT_EQ(count, 3);
}

// The quirks a conformance test must catch in a reset: each leaves the
// flags as its name says right after the write, and slow-reset clears
// them only 500 ms after it (a lower bound: the clock may run late).
TEST(WlcsimPad, ResetQuirksLeaveTheDoneFlagsAsNamed) {
    struct Case {
        const char *quirk;  // "" for none
        const char *txdone;
        const char *rxdone;
    };
    const Case cases[] = {
        {"", "0\n", "0\n"}, {"reset-keeps-rxdone", "0\n", "1\n"}, {"slow-reset", "1\n", "1\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quirk);
        SimHarness sim;
        START_SIM(
            sim, "",
            *c.quirk == '\0' ? std::vector<std::string>{} : std::vector<std::string>{"--quirk", c.quirk});
        ASSERT_TRUE(transmit(sim, kRequest).answered);
        ASSERT_EQ(sim.read("txdone"), "1\n");
        ASSERT_EQ(sim.read("rxdone"), "1\n");
        const size_t mark = sim.traceMark();
        ASSERT_EQ(writeOnce(sim.path("ccreset"), "1"), 0);
        EXPECT_EQ(sim.read("txdone"), c.txdone);
        EXPECT_EQ(sim.read("rxdone"), c.rxdone);
        if (std::string(c.quirk) != "slow-reset") continue;
        const wlcsim::TraceEvent reset = sim.waitFor("ccreset", "", mark);
        const wlcsim::TraceEvent cleared = sim.waitFor("change", "rxdone", mark);
        EXPECT_GE(cleared.tsNs - reset.tsNs, 500LL * 1000 * 1000);
        EXPECT_EQ(sim.read("txdone"), "0\n");
        EXPECT_EQ(sim.read("rxdone"), "0\n");
    }
}

// reset-keeps-send: a reset while a send is going out leaves it going, busy
// until its txdone, which still comes, and so does its answer.
TEST(WlcsimPad, TheResetKeepsSendQuirkLetsTheSendInFlightFinish) {
    SimHarness sim;
    START_SIM(sim, R"({"delays": {"txdone_ms": 500, "rxdone_ms": 10}})", {"--quirk", "reset-keeps-send"});
    ASSERT_EQ(writeOnce(sim.path("txdata"), kRequest), 0);
    ASSERT_EQ(writeOnce(sim.path("txlen"), "5"), 0);
    const size_t mark = sim.traceMark();
    ASSERT_EQ(writeOnce(sim.path("ccreset"), "1"), 0);
    EXPECT_EQ(writeOnce(sim.path("txlen"), "5"), EBUSY);
    EXPECT_EQ(sim.waitFor("pad", "", mark).what, "answer");
    EXPECT_EQ(sim.read("txdone"), "1\n");
    EXPECT_EQ(sim.read("rxdone"), "1\n");
    EXPECT_EQ(sim.read("rxdata"), kRequest);
    EXPECT_EQ(sim.state()["counters"]["ccresets"], 1);
    EXPECT_EQ(writeOnce(sim.path("txlen"), "5"), 0);
}

// spurious-wakes: a poller of either flag is woken again and again although
// nothing was sent and the flag still reads '0'.
TEST(WlcsimPad, TheSpuriousWakesQuirkWakesPollersOfAFlagThatStaysDown) {
    SimHarness sim;
    START_SIM(sim, "", {"--quirk", "spurious-wakes"});
    for (const char *flag : {"txdone", "rxdone"}) {
        SCOPED_TRACE(flag);
        const int fd = open(sim.path(flag).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char c = 0;
        for (int wake = 0; wake < 3; ++wake) {
            ASSERT_EQ(pread(fd, &c, 1, 0), 1);
            EXPECT_EQ(c, '0');
            struct pollfd p = {fd, POLLPRI | POLLERR, 0};
            ASSERT_EQ(poll(&p, 1, 5000), 1) << "no wake " << wake;
        }
        close(fd);
    }
    const std::vector<wlcsim::TraceEvent> changes = sim.traceEvents("change", "txdone");
    ASSERT_FALSE(changes.empty());
    for (const wlcsim::TraceEvent &e : changes)
        EXPECT_TRUE(e.spurious) << e.json;
    EXPECT_TRUE(sim.traceEvents("tx").empty());
}

}  // namespace
}  // namespace wlctest
