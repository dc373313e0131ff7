// wlcsim's control file as a test describes a pad with it: what a refused
// command says, faults limited to a number of uses, lists of answers, and
// commands timed to run later.
#include <cerrno>
#include <fcntl.h>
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

}  // namespace
}  // namespace wlctest
