// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcsim's control file as a test describes a pad with it: what a refused
// command says, faults limited to a number of uses, lists of answers, and
// commands timed to run later.
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/sim_test_util.h"

namespace wlctest {
namespace {

// The error that wlcsim gave for the last control command ("" if accepted).
std::string lastControlError(const SimHarness &sim) {
    auto events = sim.traceEvents("control");
    if (events.empty()) return "<no control event>";
    return events.back().error;
}

TEST(WlcsimControl, RefusedCommandsSayWhatIsWrong) {
    SimHarness sim;
    START_SIM(sim);
    struct Case {
        const char *command;
        const char *error;
    } cases[] = {
        {"notify nosuch", "unknown attribute 'nosuch'"},
        {"notify", "usage: notify ATTR"},
        {"set nosuch 1", "unknown attribute 'nosuch'"},
        {"setraw nosuch 00", "unknown attribute 'nosuch'"},
        {"fault missing nosuch", "unknown attribute 'nosuch'"},
        {"clear refuse nosuch", "unknown attribute 'nosuch'"},
        {"clear missing nosuch", "unknown attribute 'nosuch'"},
        {"fault once missing stream", "missing cannot be limited to a number of uses (time it with at)"},
        {"fault times 0 bad_crc", "usage: times N FAULT (N 1..1000000)"},
        {"fault times 2", "usage: times N FAULT (N 1..1000000)"},
        {"fault once", "usage: once FAULT"},
        {"fault once bogus", "unknown fault 'bogus'"},
        {"fault wrong_type 32", "bad number '32' for wrong_type"},
        {"at 5 set alignment x", "bad time '5' (like 500ms, 2s or 1.5s, at most 3600s)"},
        {"at 1.2345s reset", "bad time '1.2345s' (like 500ms, 2s or 1.5s, at most 3600s)"},
        {"at 3601s reset", "bad time '3601s' (like 500ms, 2s or 1.5s, at most 3600s)"},
        {"at 1s", "usage: at TIME COMMAND | at cancel"},
        {"at cancel now", "usage: at TIME COMMAND | at cancel"},
        {"at 1s bogus", "unknown command 'bogus'"},
        {"at 1s missing nosuch", "unknown attribute 'nosuch'"},
        {"at 1s set nosuch 1", "unknown attribute 'nosuch'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_FALSE(sim.command(c.command));
        EXPECT_EQ(lastControlError(sim), c.error);
    }
    EXPECT_EQ(sim.state()["timed"], nlohmann::json::array()) << "nothing refused is kept";
    sim.stop();
    EXPECT_NE(sim.simulatorLog().find("wlcsim: control: notify nosuch: unknown attribute 'nosuch'\n"),
              std::string::npos)
        << sim.simulatorLog();
}

const std::string kRequest = frame(0x05, 1, "AB");

// A fault set "once" or "times N" shows its uses left in control/state and
// clears itself after the last one; the exchange after it is normal again.
TEST(WlcsimControl, LimitedFaultsClearThemselvesAfterTheirUses) {
    struct Case {
        const char *fault;  // as control/state shows it without the count
        int uses;
        std::function<bool(const SimHarness &)> faulty;  // one use; true if the fault showed
    } cases[] = {
        {"bad_crc", 1,
         [](const SimHarness &sim) {
             RawExchange e = transmit(sim, kRequest);
             return e.answered && e.rxdata != kRequest;
         }},
        {"rxdone_never", 3, [](const SimHarness &sim) { return !transmit(sim, kRequest, 500).answered; }},
        {"refuse txdata EIO", 2,
         [](const SimHarness &sim) { return writeOnce(sim.path("txdata"), kRequest) == EIO; }},
        {"wpc_not_ready", 2, [](const SimHarness &sim) { return sim.read("wpc_ready") == "0\n"; }},
        {"authstart_busy", 1,
         [](const SimHarness &sim) {
             return writeOnce(sim.path("authstart"), "1") == 0 && sim.read("authstart") == "B\n";
         }},
    };
    auto limited = [](int left, const std::string &fault) {
        return (left == 1 ? "once " : "times " + std::to_string(left) + " ") + fault;
    };
    SimHarness sim;
    START_SIM(sim);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(sim.command("fault " + limited(c.uses, c.fault)));
        for (int left = c.uses; left > 0; --left) {
            EXPECT_EQ(sim.state()["faults"], nlohmann::json::array({limited(left, c.fault)}));
            EXPECT_TRUE(c.faulty(sim)) << "use " << c.uses - left + 1;
        }
        EXPECT_EQ(sim.state()["faults"], nlohmann::json::array());
        EXPECT_FALSE(c.faulty(sim)) << "after its last use";
    }
}

TEST(WlcsimControl, APlainFaultCommandLiftsTheLimitAndClearDropsIt) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("fault times 2 bad_crc"));
    ASSERT_TRUE(sim.command("fault bad_crc"));
    EXPECT_EQ(sim.state()["faults"], nlohmann::json::array({"bad_crc"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(transmit(sim, kRequest).rxdata, kRequest);

    // A limited fault that is cleared and set again plainly has no limit left.
    ASSERT_TRUE(sim.command("fault once wrong_seq"));
    ASSERT_TRUE(sim.command("clear wrong_seq"));
    ASSERT_TRUE(sim.command("fault wrong_seq"));
    EXPECT_EQ(sim.state()["faults"], nlohmann::json::array({"bad_crc", "wrong_seq"}));
    // An invalid request gets no answer, so it uses no answer fault.
    ASSERT_TRUE(sim.command("clear"));
    ASSERT_TRUE(sim.command("fault once bad_crc"));
    EXPECT_FALSE(transmit(sim, std::string("\x25\x02\x01\x02\x00", 5), 150).answered);
    EXPECT_EQ(sim.state()["faults"], nlohmann::json::array({"once bad_crc"}));
}

TEST(WlcsimControl, WrongTypeNeverTurnsIntoAnErrorFrame) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("fault wrong_type"));
    RawExchange e = transmit(sim, frame(30, 3, "x"));
    ASSERT_TRUE(e.answered);
    EXPECT_EQ(e.rxdata, frame(0, 3, "x")) << "type 30 is followed by 0, not 31";
}

// Payload of the answer frame to @p request (empty when there was none).
std::string answerPayload(const SimHarness &sim, const std::string &request) {
    RawExchange e = transmit(sim, request);
    if (!e.answered || e.rxdata.size() < 3) return "<no answer>";
    return e.rxdata.substr(2, e.rxdata.size() - 3);
}

TEST(WlcsimControl, ReplyListsAnswerInOrderRepeatTheLastAndShowInState) {
    SimHarness sim;
    START_SIM(sim, R"({"replies": {"5": ["aa", "bbcc"], "*": "00"}, "auth_replies": ["01", "0203"]})");
    EXPECT_EQ(sim.state()["replies"], nlohmann::json::parse(R"({
        "*": {"answers": ["00"], "next": 0},
        "5": {"answers": ["aa", "bbcc"], "next": 0}})"));
    EXPECT_EQ(sim.state()["auth_replies"],
              nlohmann::json::parse(R"({"answers": ["01", "0203"], "next": 0})"));
    EXPECT_EQ(answerPayload(sim, kRequest), "\xaa");
    EXPECT_EQ(sim.state()["replies"]["5"]["next"], 1);
    EXPECT_EQ(answerPayload(sim, frame(0x07, 2, "x")), std::string(1, '\0')) << "other types: *";
    EXPECT_EQ(answerPayload(sim, kRequest), "\xbb\xcc");
    EXPECT_EQ(answerPayload(sim, kRequest), "\xbb\xcc") << "the last one repeats";
    EXPECT_EQ(sim.state()["replies"]["5"]["next"], 1);

    // A new list starts from its first answer; reset goes back to the scenario's.
    ASSERT_TRUE(sim.command("reply 5 11 2233"));
    EXPECT_EQ(answerPayload(sim, kRequest), "\x11");
    EXPECT_EQ(sim.state()["replies"]["5"],
              nlohmann::json::parse(R"({"answers": ["11", "2233"], "next": 1})"));
    ASSERT_TRUE(sim.command("reset"));
    EXPECT_EQ(answerPayload(sim, kRequest), "\xaa");
    ASSERT_TRUE(sim.command("reply * echo"));
    EXPECT_EQ(sim.state()["replies"], nlohmann::json::object());
    EXPECT_EQ(answerPayload(sim, kRequest), "AB");

    ASSERT_TRUE(sim.command("auth_reply echo"));
    EXPECT_EQ(sim.state()["auth_replies"], nlohmann::json::parse(R"({"answers": [], "next": 0})"));
}

// Waits (at most 3 s) until a read of @p attr gives @p value; returns the
// milliseconds since @p start, or -1.
long long waitForValue(const SimHarness &sim, const std::string &attr, const std::string &value,
                       long long start) {
    int fd = open(sim.path(attr).c_str(), O_RDONLY);
    if (fd < 0) return -1;
    long long at = -1;
    while (monotonicMs() - start < 3000) {
        if (readAt(sim.path(attr)) == value) {
            at = monotonicMs() - start;
            break;
        }
        struct pollfd p = {fd, POLLPRI | POLLERR, 0};
        char buf[64];
        (void)!pread(fd, buf, sizeof buf, 0);
        poll(&p, 1, 50);
    }
    close(fd);
    return at;
}

TEST(WlcsimControl, TimedCommandsRunAtTheirTimeAndShowInStateUntilThen) {
    SimHarness sim;
    START_SIM(sim);
    const long long start = monotonicMs();
    ASSERT_TRUE(sim.command("at 300ms set alignment M2C"));
    ASSERT_TRUE(sim.command("at 1.25s notify alignment"));
    nlohmann::json timed = sim.state()["timed"];
    const long long elapsed = monotonicMs() - start;
    ASSERT_EQ(timed.size(), 2u) << timed;
    EXPECT_EQ(timed[0]["cmd"], "set alignment M2C");
    EXPECT_EQ(timed[1]["cmd"], "notify alignment");
    EXPECT_LE(timed[0]["in_ms"].get<int>(), 300);
    // 1.25 s less the time these steps took (and a millisecond of rounding each way).
    EXPECT_GE(timed[1]["in_ms"].get<int>(), 1250 - elapsed - 2);
    EXPECT_LE(timed[1]["in_ms"].get<int>(), 1250);

    EXPECT_EQ(sim.read("alignment"), "OK\n");
    EXPECT_GE(waitForValue(sim, "alignment", "M2C\n", start), 295);
    EXPECT_EQ(sim.state()["timed"].size(), 1u);
    auto control = sim.traceEvents("control");
    ASSERT_FALSE(control.empty());
    EXPECT_EQ(control.back().cmd, "set alignment M2C");
    // Whether a timed step ran the command is no field of the trace event.
    EXPECT_EQ(nlohmann::json::parse(control.back().json)["timed"], true);
}

// The pad goes away in the middle of a request: the scenario's script takes
// txdone away while the driver still waits to raise it.
TEST(WlcsimControl, AScenarioScriptCanRemoveAnAttributeMidRequest) {
    SimHarness sim;
    START_SIM(sim, R"({"delays": {"txdone_ms": 2000}, "script": ["at 300ms missing txdone"]})");
    ASSERT_EQ(writeOnce(sim.path("txdata"), kRequest), 0);
    ASSERT_EQ(writeOnce(sim.path("txlen"), "5"), 0);
    EXPECT_EQ(access(sim.path("txdone").c_str(), F_OK), 0);
    EXPECT_EQ(sim.state()["timed"][0]["cmd"], "fault missing txdone") << "the word fault is implied";
    for (int i = 0; i < 300 && access(sim.path("txdone").c_str(), F_OK) == 0; ++i)
        usleep(10 * 1000);
    EXPECT_NE(access(sim.path("txdone").c_str(), F_OK), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(sim.state()["faults"], nlohmann::json::array({"missing txdone"}));
}

TEST(WlcsimControl, ResetRestartsTheScenarioScriptAndCancelDropsEverything) {
    SimHarness sim;
    START_SIM(sim, R"({"script": ["at 30s set alignment M2C", "at 40s fault bad_crc"]})");
    ASSERT_TRUE(sim.command("at 10s reset"));
    ASSERT_EQ(sim.state()["timed"].size(), 3u);
    ASSERT_TRUE(sim.command("reset"));
    nlohmann::json timed = sim.state()["timed"];
    ASSERT_EQ(timed.size(), 2u) << "control-file commands dropped, the scenario's again";
    EXPECT_EQ(timed[0]["cmd"], "set alignment M2C");
    EXPECT_GT(timed[0]["in_ms"].get<int>(), 29000);
    EXPECT_EQ(timed[1]["cmd"], "fault bad_crc");
    ASSERT_TRUE(sim.command("at cancel"));
    EXPECT_EQ(sim.state()["timed"], nlohmann::json::array());
}

}  // namespace
}  // namespace wlctest
