// wlcsim's command line: clear errors for an unusable set-up, a clean
// unmount on SIGINT and SIGTERM, and the background mode.
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace wlctest {
namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Runs wlcsim to completion with a generous hang guard.
RunResult runWlcsim(const std::string &args, const std::string &env = "") {
    std::string cmd = env + " timeout 20 " WLCSIM_BINARY " " + args + " 2>&1";
    RunResult r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool isMounted(const std::string &path) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.find(" " + path + " ") != std::string::npos) return true;
    return false;
}

class WlcsimCli : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wlcsim-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

TEST_F(WlcsimCli, RefusesAnUnusableSetUpWithAClearMessage) {
    std::string file = dir_ + "/file";
    std::ofstream(file) << "x";
    std::string full = dir_ + "/full";
    mkdir(full.c_str(), 0755);
    std::ofstream(full + "/something") << "x";
    std::string scenario = dir_ + "/bad.json";
    std::ofstream(scenario) << R"({"attributes": {"nosuch": "1"}})";
    // Syntax errors name the line and column of the offending byte.
    std::string comma = dir_ + "/comma.json";
    std::ofstream(comma) << "{\n  \"delays\": {},\n  }\n";
    std::string cut = dir_ + "/cut.json";
    std::ofstream(cut) << "{\n  \"missing\": [\"stream\",";
    std::string mnt = dir_ + "/mnt";
    mkdir(mnt.c_str(), 0755);

    struct Case {
        std::string args;
        std::string env;
        int exitCode;
        std::string message;
    } cases[] = {
        {"", "", 64, "wlcsim: missing MOUNTPOINT\n"},
        {mnt + " --bogus", "", 64, "wlcsim: unknown or incomplete option '--bogus'\n"},
        {mnt, "WLCSIM_FUSE_DEVICE=" + dir_ + "/nofuse", 69,
         "wlcsim: " + dir_ + "/nofuse: No such file or directory (is the fuse module loaded?)\n"},
        {dir_ + "/nodir", "", 1, "wlcsim: " + dir_ + "/nodir: No such file or directory\n"},
        {file, "", 1, "wlcsim: " + file + ": mount point is not a directory\n"},
        {full, "", 1, "wlcsim: " + full + ": mount point is not empty\n"},
        {mnt + " --scenario " + scenario, "", 65,
         "wlcsim: " + scenario + ": \"attributes\": unknown attribute 'nosuch'\n"},
        {mnt + " --scenario " + comma, "", 65,
         "wlcsim: " + comma + ":3:3: not valid JSON: syntax error while parsing object key - "
                              "unexpected '}'; expected string literal\n"},
        {mnt + " --scenario " + cut, "", 65,
         "wlcsim: " + cut + ":2:24: not valid JSON: syntax error while parsing value - "
                            "unexpected end of input; expected '[', '{', or a literal\n"},
        {mnt + " --scenario " + dir_ + "/none.json", "", 65,
         "wlcsim: " + dir_ + "/none.json: cannot be read\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = runWlcsim(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), c.message);
        EXPECT_FALSE(isMounted(mnt));
    }
}

TEST_F(WlcsimCli, SigintAndSigtermUnmountCleanly) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        SimHarness sim;
        START_SIM(sim);
        const std::string mount = sim.mountPoint();
        ASSERT_TRUE(isMounted(mount));
        // A file left open must not keep the filesystem mounted.
        int fd = open(sim.path("txdone").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int status = sim.stop(sig);
        close(fd);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(isMounted(mount));
    }
}

TEST_F(WlcsimCli, DaemonModeReturnsOnceMounted) {
    std::string mnt = dir_ + "/mnt";
    mkdir(mnt.c_str(), 0755);
    std::string pidfile = dir_ + "/pid";
    RunResult r = runWlcsim(mnt + " --daemon --pidfile " + pidfile);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(isMounted(mnt));
    EXPECT_EQ(readAt(mnt + "/wireless/device/wpc_ready"), "1\n");
    long pid = 0;
    std::ifstream(pidfile) >> pid;
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
    for (int i = 0; i < 500 && isMounted(mnt); ++i) usleep(10 * 1000);
    EXPECT_FALSE(isMounted(mnt));
    if (isMounted(mnt)) system(("umount -l " + mnt).c_str());
}

}  // namespace
}  // namespace wlctest
