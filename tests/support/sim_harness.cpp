#include "support/sim_harness.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#ifndef WLCSIM_BINARY
#define WLCSIM_BINARY "wlcsim"
#endif

namespace wlctest {

namespace {

long long nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for @p pid for at most @p ms; returns true when it was reaped.
bool reap(pid_t pid, int ms, int *status) {
    long long deadline = nowMs() + ms;
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (nowMs() >= deadline) return false;
        sleepMs(5);
    }
}

}  // namespace

bool requireSimulatorOrSkip() {
    // WLCSIM_FUSE_DEVICE stands in for /dev/fuse, as it does for wlcsim, so
    // that the skip itself can be tested.
    const char *device = getenv("WLCSIM_FUSE_DEVICE");
    if (!device || !*device) device = "/dev/fuse";
    if (access(device, F_OK) == 0) return true;
    const char *require = getenv("WLC_REQUIRE_SIM");
    if (require && strcmp(require, "1") == 0) {
        fprintf(stderr, "FAIL: %s is missing but WLC_REQUIRE_SIM=1 requires the "
                        "driver simulator tests to run\n", device);
        return false;
    }
    fprintf(stderr, "SKIP: %s is missing, so the driver simulator (FUSE) cannot run; "
                    "set WLC_REQUIRE_SIM=1 to make this a failure\n", device);
    exit(kSkipExitCode);
}

SimHarness::SimHarness() = default;

SimHarness::~SimHarness() {
    // A simulator that crashed or failed a sanitizer check fails the test
    // that ran it.
    int status = stop();
    if (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "wlcsim did not exit cleanly (wait status " << status << "): " << lastLog_;
    }
}

bool SimHarness::start(const std::string &scenarioJson, const std::vector<std::string> &args) {
    if (running() || !dir_.empty()) stop();
    char pattern[] = "/tmp/wlcsim-test-XXXXXX";
    if (!mkdtemp(pattern)) {
        error_ = std::string("mkdtemp: ") + strerror(errno);
        return false;
    }
    dir_ = pattern;
    mount_ = dir_ + "/mnt";
    tracePath_ = dir_ + "/trace.jsonl";
    logPath_ = dir_ + "/wlcsim.log";
    mkdir(mount_.c_str(), 0755);

    std::vector<std::string> argv = {WLCSIM_BINARY, mount_, "--trace", tracePath_};
    if (!scenarioJson.empty()) {
        std::string scenario = dir_ + "/scenario.json";
        std::ofstream(scenario) << scenarioJson;
        argv.push_back("--scenario");
        argv.push_back(scenario);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    const char *override = getenv("WLCSIM_BINARY");
    if (override && *override) argv[0] = override;

    fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        error_ = std::string("fork: ") + strerror(errno);
        return false;
    }
    if (pid == 0) {
        // The simulator unmounts itself when the test process dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            close(log);
        }
        std::vector<char *> cargv;
        for (std::string &a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        fprintf(stderr, "exec %s: %s\n", cargv[0], strerror(errno));
        _exit(127);
    }
    pid_ = pid;

    const std::string ready = mount_ + "/control/state";
    long long deadline = nowMs() + 5000;
    while (access(ready.c_str(), F_OK) != 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "wlcsim exited before mounting: " + simulatorLog();
            return false;
        }
        if (nowMs() >= deadline) {
            stop();
            error_ = "wlcsim did not mount within 5 s: " + simulatorLog();
            return false;
        }
        sleepMs(5);
    }
    setenv("VENDOR_VELTRA_WLC_DEV_DIR", deviceDir().c_str(), 1);
    setenv("VENDOR_VELTRA_WLC_PSP_DIR", powerSupplyDir().c_str(), 1);
    setenv("VENDOR_VELTRA_BATT_PSP_DIR", batteryDir().c_str(), 1);
    return true;
}

int SimHarness::stop(int signal) {
    int status = -1;
    if (pid_ > 0) {
        kill(pid_, signal);
        if (!reap(pid_, 5000, &status)) {
            kill(pid_, SIGKILL);
            reap(pid_, 5000, &status);
        }
        pid_ = -1;
    }
    if (!mount_.empty()) {
        // Normally wlcsim has unmounted already; after a SIGKILL it cannot.
        umount2(mount_.c_str(), MNT_DETACH);
        rmdir(mount_.c_str());
    }
    if (!dir_.empty()) {
        lastLog_ = simulatorLog();
        unlink(tracePath_.c_str());
        unlink(logPath_.c_str());
        unlink((dir_ + "/scenario.json").c_str());
        rmdir(dir_.c_str());
        dir_.clear();
        mount_.clear();
    }
    return status;
}

std::string SimHarness::simulatorLog() const { return dir_.empty() ? lastLog_ : slurp(logPath_); }

std::string SimHarness::path(const std::string &attr) const {
    if (attr == "serial_number") return powerSupplyDir() + "/serial_number";
    if (attr.rfind("battery/", 0) == 0) return mount_ + "/" + attr;
    return deviceDir() + "/" + attr;
}

bool SimHarness::command(const std::string &line) const {
    int fd = open((mount_ + "/control/ctl").c_str(), O_WRONLY);
    if (fd < 0) return false;
    std::string text = line + "\n";
    ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    return n == static_cast<ssize_t>(text.size());
}

std::string SimHarness::read(const std::string &attr) const { return slurp(path(attr)); }

nlohmann::json SimHarness::state() const {
    return nlohmann::json::parse(slurp(mount_ + "/control/state"), nullptr, false);
}

std::vector<nlohmann::json> SimHarness::trace(size_t fromMark) const {
    std::vector<nlohmann::json> events;
    std::istringstream in(slurp(tracePath_));
    std::string line;
    size_t index = 0;
    while (std::getline(in, line)) {
        if (index++ < fromMark) continue;
        events.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return events;
}

std::vector<nlohmann::json> SimHarness::traceEvents(const std::string &ev, const std::string &attr,
                                                    size_t fromMark) const {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json &e : trace(fromMark)) {
        if (!e.is_object() || e.value("ev", "") != ev) continue;
        if (!attr.empty() && e.value("attr", "") != attr) continue;
        out.push_back(e);
    }
    return out;
}

}  // namespace wlctest
