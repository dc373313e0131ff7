// Text from outside that is not UTF-8 (control commands, attribute contents,
// file names, captures) reaches the simulator's JSON state and trace with
// each invalid byte replaced by U+FFFD; the simulator keeps running and the
// attributes keep the bytes as given.
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace wlctest {
namespace {

// U+FFFD in UTF-8: what each invalid byte becomes in JSON text.
const std::string kReplaced = "\xEF\xBF\xBD";

TEST(WlcsimInvalidUtf8, ControlCommandsShowReplacedInStateAndTrace) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("at 100s set alignment \xff\xfe"));
    ASSERT_TRUE(sim.command("set serial_number ab\xff"));
    EXPECT_FALSE(sim.command("\xc3(")) << "an unknown command is refused";

    const nlohmann::json state = sim.state();
    ASSERT_EQ(state["timed"].size(), 1u) << state.dump();
    EXPECT_EQ(state["timed"][0]["cmd"], "set alignment " + kReplaced + kReplaced);
    EXPECT_EQ(sim.read("serial_number"), "ab\xff\n") << "the attribute keeps its bytes";

    const std::vector<nlohmann::json> control = sim.traceEvents("control");
    ASSERT_EQ(control.size(), 3u);
    EXPECT_EQ(control[0]["cmd"], "at 100s set alignment " + kReplaced + kReplaced);
    EXPECT_EQ(control[2]["error"], "unknown command '" + kReplaced + "('");
    EXPECT_TRUE(sim.running());
    EXPECT_EQ(sim.stop(), 0) << sim.simulatorLog();
}

// A replay whose file name is not UTF-8, of a capture with such bytes in a
// line, and a write that diverges from it: the state names the file and the
// divergence with the bytes replaced.
TEST(WlcsimInvalidUtf8, ReplayFileNameAndCaptureShowReplacedInState) {
    char pattern[] = "/tmp/wlcsim-utf8-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string capture = dir + "/capture-\xff\xfe.log";
    const std::string dev = "/sys/class/power_supply/wireless/device/";
    std::ofstream(capture) << "10 10:00:00.000000 openat(AT_FDCWD, \"" + dev +
                                  "txlen\", O_WRONLY) = 3<" + dev + "txlen>\n"
                              "10 10:00:00.001000 write(3<" + dev +
                                  "txlen>, \"5\", 1) = 1\n"
                              "10 10:00:00.002000 \xff\xfe not a call\n";

    SimHarness sim;
    START_SIM(sim, "", {"--replay", capture});
    writeOnce(sim.path("txlen"), "\xff");  // the capture wrote "5"
    const nlohmann::json replay = sim.state()["replay"];
    const std::string shownName = dir + "/capture-" + kReplaced + kReplaced + ".log";
    EXPECT_EQ(replay["file"], shownName);
    EXPECT_EQ(replay["skipped_lines"], 1);
    EXPECT_EQ(replay["divergences"], 1);
    EXPECT_EQ(replay["first_divergence"].get<std::string>().rfind(
                  "replay diverged at step 2 (" + shownName + ":2): ", 0),
              0u)
        << replay["first_divergence"];
    EXPECT_TRUE(sim.running());
    EXPECT_EQ(sim.stop(), 0) << sim.simulatorLog();
    unlink(capture.c_str());
    rmdir(dir.c_str());
}

}  // namespace
}  // namespace wlctest
