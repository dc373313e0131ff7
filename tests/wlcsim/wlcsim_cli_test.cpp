// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcsim's command line: clear errors for an unusable set-up, a clean
// unmount on SIGINT and SIGTERM, and the background mode.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/sim_test_util.h"

namespace wlctest {
namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Runs wlcsim to completion with a generous hang guard. Its output is read
// through a pipe, or from @p outputFile when given: a background wlcsim keeps
// a pipe open until it exits.
RunResult runWlcsim(const std::string &args, const std::string &env = "",
                    const std::string &outputFile = "") {
    std::string cmd = env + " timeout 20 " WLCSIM_BINARY " " + args +
                      (outputFile.empty() ? " 2>&1" : " >" + outputFile + " 2>&1");
    RunResult r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!outputFile.empty()) r.output = readAt(outputFile);
    return r;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls @p done every 10 ms for at most 5 s.
template <typename Done>
bool eventually(Done done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        usleep(10 * 1000);
    }
    return done();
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
    std::string replies = dir_ + "/replies.json";
    std::ofstream(replies) << R"({"replies": {"5": ["aa", 3]}})";
    std::string untimed = dir_ + "/untimed.json";
    std::ofstream(untimed) << R"({"script": ["set alignment M2C"]})";
    std::string badScript = dir_ + "/badscript.json";
    std::ofstream(badScript) << R"({"script": ["at 1s set nosuch 1"]})";
    std::string resetScript = dir_ + "/resetscript.json";
    std::ofstream(resetScript) << R"({"script": ["at 0ms reset"]})";
    std::string mnt = dir_ + "/mnt";
    mkdir(mnt.c_str(), 0755);
    std::string noAccess = dir_ + "/no-access.log";
    std::ofstream(noAccess) << "7 10:00:00.000001 openat(AT_FDCWD, \"/etc/hosts\", O_RDONLY) = 3\nnonsense\n";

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
         "wlcsim: " + comma +
             ":3:3: not valid JSON: syntax error while parsing object key - "
             "unexpected '}'; expected string literal\n"},
        {mnt + " --scenario " + cut, "", 65,
         "wlcsim: " + cut +
             ":2:24: not valid JSON: syntax error while parsing value - "
             "unexpected end of input; expected '[', '{', or a literal\n"},
        {mnt + " --pidfile " + dir_ + "/nodir/pid", "", 1,
         "wlcsim: pidfile: " + dir_ + "/nodir/pid: No such file or directory\n"},
        {mnt + " --daemon --pidfile " + dir_ + "/nodir/pid", "", 1,
         "wlcsim: pidfile: " + dir_ + "/nodir/pid: No such file or directory\n"},
        {mnt + " --daemon --log " + dir_ + "/nodir/log", "", 1,
         "wlcsim: log: " + dir_ + "/nodir/log: No such file or directory\n"},
        {mnt + " --scenario " + replies, "", 65,
         "wlcsim: " + replies + ": \"replies\" entry '5' must be a hex string\n"},
        {mnt + " --scenario " + untimed, "", 65,
         "wlcsim: " + untimed +
             ": \"script\": entries must be \"at TIME COMMAND\" strings, not "
             "\"set alignment M2C\"\n"},
        {mnt + " --scenario " + badScript, "", 65,
         "wlcsim: " + badScript + ": \"script\": \"at 1s set nosuch 1\": unknown attribute 'nosuch'\n"},
        {mnt + " --scenario " + resetScript, "", 65,
         "wlcsim: " + resetScript +
             ": \"script\": \"at 0ms reset\": a script cannot reset the "
             "simulator (the reset would start the script again)\n"},
        {mnt + " --scenario " + dir_ + "/none.json", "", 65,
         "wlcsim: " + dir_ + "/none.json: cannot be read\n"},
        {mnt + " --replay-strict", "", 64, "wlcsim: --replay-strict needs --replay FILE\n"},
        {mnt + " --replay " + dir_ + "/none.log", "", 65,
         "wlcsim: " + dir_ + "/none.log: No such file or directory\n"},
        {mnt + " --replay " + noAccess, "", 65,
         "wlcsim: " + noAccess +
             ": no driver attribute access in this capture (2 lines, 1 not understood)\n"},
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

TEST_F(WlcsimCli, DaemonModeReturnsOnceMountedWithItsPidFile) {
    std::string mnt = dir_ + "/mnt";
    mkdir(mnt.c_str(), 0755);
    // A relative pid file is still removed at exit, although the background
    // process has left the directory it was started in.
    RunResult r = runWlcsim("mnt --daemon --pidfile pid", "cd " + dir_ + " &&", dir_ + "/out");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(isMounted(mnt));
    EXPECT_EQ(readAt(mnt + "/wireless/device/wpc_ready"), "1\n");
    long pid = 0;
    std::ifstream(dir_ + "/pid") >> pid;
    ASSERT_GT(pid, 1) << "the pid file is written before the parent returns";
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return !isMounted(mnt); }));
    EXPECT_TRUE(eventually([&] { return access((dir_ + "/pid").c_str(), F_OK) != 0; }));
    if (isMounted(mnt)) system(("umount -l " + mnt).c_str());
}

// In the background, refused control commands and -v output go to the --log
// file, or to stderr when that is a file; a terminal's stderr is let go.
TEST_F(WlcsimCli, DaemonMessagesGoToTheLogOrAFileStderr) {
    struct Case {
        const char *name;
        std::string extraArgs;
        std::string messagesIn;
    } cases[] = {
        {"log", " --log " + dir_ + "/wlcsim.log", dir_ + "/wlcsim.log"},
        {"stderr file", "", dir_ + "/out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string mnt = dir_ + "/mnt";
        mkdir(mnt.c_str(), 0755);
        RunResult r =
            runWlcsim(mnt + " --daemon -v --pidfile " + dir_ + "/pid" + c.extraArgs, "", dir_ + "/out");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(writeOnce(mnt + "/control/ctl", "set alignment M2C\n"), 0);
        EXPECT_EQ(writeOnce(mnt + "/control/ctl", "notify nosuch\n"), EINVAL);
        long pid = 0;
        std::ifstream(dir_ + "/pid") >> pid;
        ASSERT_GT(pid, 1);
        ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
        EXPECT_TRUE(eventually([&] { return access((dir_ + "/pid").c_str(), F_OK) != 0; }));
        if (isMounted(mnt)) system(("umount -l " + mnt).c_str());
        EXPECT_EQ(slurp(c.messagesIn),
                  "wlcsim: control: set alignment M2C\n"
                  "wlcsim: control: notify nosuch: unknown attribute 'nosuch'\n");
        unlink((dir_ + "/wlcsim.log").c_str());
    }
}

// A pipe as stderr stays with the background process: its reader gets the
// messages, and the end of the pipe when wlcsim exits.
TEST_F(WlcsimCli, DaemonKeepsAPipeAsStderr) {
    std::string mnt = dir_ + "/mnt";
    mkdir(mnt.c_str(), 0755);
    std::string pidfile = dir_ + "/pid";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(WLCSIM_BINARY, "wlcsim", mnt.c_str(), "--daemon", "--pidfile", pidfile.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(writeOnce(mnt + "/control/ctl", "notify nosuch\n"), EINVAL);
    long pid = 0;
    std::ifstream(pidfile) >> pid;
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
    std::string text;
    char buf[256];
    for (;;) {
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) break;  // a hang guard: wlcsim exits well within it
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    EXPECT_TRUE(eventually([&] { return !isMounted(mnt); }));
    if (isMounted(mnt)) system(("umount -l " + mnt).c_str());
    EXPECT_EQ(text, "wlcsim: control: notify nosuch: unknown attribute 'nosuch'\n");
}

// In the foreground, --log takes the messages once the filesystem is mounted.
TEST_F(WlcsimCli, LogTakesForegroundMessagesFromTheMountOn) {
    SimHarness sim;
    START_SIM(sim, "", {"--log", dir_ + "/wlcsim.log"});
    EXPECT_FALSE(sim.command("notify nosuch"));
    sim.stop();
    EXPECT_EQ(slurp(dir_ + "/wlcsim.log"), "wlcsim: control: notify nosuch: unknown attribute 'nosuch'\n");
    EXPECT_EQ(sim.simulatorLog(), "");
}

}  // namespace
}  // namespace wlctest
