// wlcsim's control file as a test describes a pad with it: what a refused
// command says, faults limited to a number of uses, lists of answers, and
// commands timed to run later.
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace wlctest {
namespace {

// The error that wlcsim gave for the last control command ("" if accepted).
std::string lastControlError(const SimHarness &sim) {
    auto events = sim.traceEvents("control");
    if (events.empty()) return "<no control event>";
    return events.back().value("error", "");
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_FALSE(sim.command(c.command));
        EXPECT_EQ(lastControlError(sim), c.error);
    }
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
        {"rxdone_never", 3, [](const SimHarness &sim) { return !transmit(sim, kRequest, 150).answered; }},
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
    for (int i = 0; i < 3; ++i) EXPECT_NE(transmit(sim, kRequest).rxdata, kRequest);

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
    EXPECT_EQ(sim.state()["auth_replies"], nlohmann::json::parse(R"({"answers": ["01", "0203"], "next": 0})"));
    EXPECT_EQ(answerPayload(sim, kRequest), "\xaa");
    EXPECT_EQ(sim.state()["replies"]["5"]["next"], 1);
    EXPECT_EQ(answerPayload(sim, frame(0x07, 2, "x")), std::string(1, '\0')) << "other types: *";
    EXPECT_EQ(answerPayload(sim, kRequest), "\xbb\xcc");
    EXPECT_EQ(answerPayload(sim, kRequest), "\xbb\xcc") << "the last one repeats";
    EXPECT_EQ(sim.state()["replies"]["5"]["next"], 1);

    // A new list starts from its first answer; reset goes back to the scenario's.
    ASSERT_TRUE(sim.command("reply 5 11 2233"));
    EXPECT_EQ(answerPayload(sim, kRequest), "\x11");
    EXPECT_EQ(sim.state()["replies"]["5"], nlohmann::json::parse(R"({"answers": ["11", "2233"], "next": 1})"));
    ASSERT_TRUE(sim.command("reset"));
    EXPECT_EQ(answerPayload(sim, kRequest), "\xaa");
    ASSERT_TRUE(sim.command("reply * echo"));
    EXPECT_EQ(sim.state()["replies"], nlohmann::json::object());
    EXPECT_EQ(answerPayload(sim, kRequest), "AB");

    ASSERT_TRUE(sim.command("auth_reply echo"));
    EXPECT_EQ(sim.state()["auth_replies"], nlohmann::json::parse(R"({"answers": [], "next": 0})"));
}

}  // namespace
}  // namespace wlctest
