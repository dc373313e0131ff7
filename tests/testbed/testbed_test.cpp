// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The test bed as its users meet it: typed calls reach the simulator as the
// control commands they stand for, refusals carry wlcsim's reason, and the
// simulator is gone after the Testbed, also when a test throws.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "capture/trace_line_cases.h"
#include "wlcsim/testbed.h"

namespace {

wlcsim::Options simulatorOptions() {
    wlcsim::Options options;
    options.wlcsim = WLCSIM_BINARY;
    return options;
}

struct TypedCall {
    const char *name;
    void (*call)(const wlcsim::Testbed &);
    const char *fault;  // as control/state lists it
};

const TypedCall kTypedCalls[] = {
    {"fault", [](const wlcsim::Testbed &t) { t.fault(wlcsim::Fault::BadCrc); }, "bad_crc"},
    {"fault rxdone", [](const wlcsim::Testbed &t) { t.fault(wlcsim::Fault::RxdoneNever); }, "rxdone_never"},
    {"refuse", [](const wlcsim::Testbed &t) { t.refuse("txlen", "EBUSY"); }, "refuse txlen EBUSY"},
    {"missing", [](const wlcsim::Testbed &t) { t.missing("stream"); }, "missing stream"},
    {"errorFrame", [](const wlcsim::Testbed &t) { t.errorFrame(5); }, "error_frame 5"},
    {"spurious", [](const wlcsim::Testbed &t) { t.spurious("rxdone", 3); }, "spurious_rxdone 3"},
    {"trailingBytes", [](const wlcsim::Testbed &t) { t.trailingBytes(4); }, "trailing_bytes 4"},
    {"rxlenExcess", [](const wlcsim::Testbed &t) { t.rxlenExcess(2); }, "rxlen_excess 2"},
    {"faultOnce", [](const wlcsim::Testbed &t) { t.faultOnce(wlcsim::Fault::BadCrc); }, "once bad_crc"},
    {"faultTimes", [](const wlcsim::Testbed &t) { t.faultTimes(3, wlcsim::Fault::RxdoneNever); },
     "times 3 rxdone_never"},
};

TEST(Testbed, TypedFaultsShowInState) {
    wlcsim::Testbed sim(simulatorOptions());
    for (const TypedCall &c : kTypedCalls) {
        SCOPED_TRACE(c.name);
        sim.clear();
        c.call(sim);
        EXPECT_EQ(sim.state().faults, std::vector<std::string>{c.fault});
    }
}

TEST(Testbed, ValuesDelaysAndTheTrace) {
    wlcsim::Testbed sim(simulatorOptions());
    sim.set("alignment", "M2C");
    EXPECT_EQ(sim.read("alignment"), "M2C\n");
    sim.setRaw("serial_number", {'4', '2'});
    EXPECT_EQ(sim.read("serial_number"), "42");
    sim.delayTxdone(7);
    sim.delayRxdone(11);
    wlcsim::State state = sim.state();
    EXPECT_EQ(state.txdoneDelayMs, 7);
    EXPECT_EQ(state.rxdoneDelayMs, 11);
    EXPECT_EQ(state.counters.at("transmissions"), 0);

    // Our own reads are traced like anybody's, with their bytes.
    size_t mark = sim.traceMark();
    sim.read("alignment");
    std::vector<wlcsim::TraceEvent> reads = sim.events("read", "alignment", mark);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].path, "wireless/device/alignment");
    EXPECT_EQ(reads[0].bytes(), (wlcsim::Bytes{'M', '2', 'C', '\n'}));
}

// The test bed reads the trace with the replay's and the timeline's decoder:
// a line that is no event is still a line (marks count lines), with its text
// and nothing read out of it.
TEST(Testbed, TraceLinesThatAreNoEventKeepOnlyTheirText) {
    wlcsim::Testbed sim(simulatorOptions());
    const size_t mark = sim.traceMark();
    {
        std::ofstream trace(sim.tracePath(), std::ios::app);
        for (const auto &c : capturetest::kUnreadableTraceLines)
            trace << c.line << "\n";
    }
    const std::vector<wlcsim::TraceEvent> events = sim.trace(mark);
    ASSERT_EQ(events.size(), std::size(capturetest::kUnreadableTraceLines));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(capturetest::kUnreadableTraceLines[i].why);
        EXPECT_EQ(events[i].json, capturetest::kUnreadableTraceLines[i].line);
        EXPECT_EQ(events[i].ev, "");
        EXPECT_EQ(events[i].attr, "");
        EXPECT_EQ(events[i].hex, "");
        EXPECT_EQ(events[i].fh, -1);
    }
    EXPECT_EQ(sim.traceMark(), mark + events.size());
}

// The test bed's view of the shared fixture captures, appended to a live
// trace: every line the capture library and the Python reader take is the
// expected event, with its fields and bytes, and every other line has only
// its text.
TEST(Testbed, TraceEventsOfTheSharedFixturesAreTheExpectedOnes) {
    wlcsim::Testbed sim(simulatorOptions());
    for (const char *name : {"prop_request", "faults_and_controls", "unreadable_lines"}) {
        const std::string capture = std::string(WLC_SHARED_CAPTURES) + "/" + name;
        SCOPED_TRACE(capture);
        std::ifstream in(capture + ".jsonl", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() != '\n') text.push_back('\n');  // the next capture starts a line
        const size_t mark = sim.traceMark();
        std::ofstream(sim.tracePath(), std::ios::app | std::ios::binary) << text;
        const nlohmann::json want = nlohmann::json::parse(std::ifstream(capture + ".expected.json"));
        std::map<size_t, nlohmann::json> expected;
        for (const nlohmann::json &e : want["events"])
            expected[e["trace_line"].get<size_t>()] = e;

        const std::vector<wlcsim::TraceEvent> events = sim.trace(mark);
        size_t matched = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i + 1));
            const wlcsim::TraceEvent &got = events[i];
            auto found = expected.find(i + 1);
            if (found == expected.end()) {
                EXPECT_EQ(got.ev, "");
                continue;
            }
            ++matched;
            const nlohmann::json &e = found->second;
            EXPECT_EQ(got.ev, e["ev"].get<std::string>());
            EXPECT_EQ(got.tsNs, e["ts_ns"].get<long long>());
            EXPECT_EQ(got.pid, e.value("pid", -1LL));
            EXPECT_EQ(got.fh, e.value("fh", -1LL));
            EXPECT_EQ(got.result, e.value("result", -1LL));
            EXPECT_EQ(got.attr, e.value("attr", ""));
            EXPECT_EQ(got.path, e.value("path", ""));
            EXPECT_EQ(got.data, e.value("data", ""));
            EXPECT_EQ(got.error, e.value("error", ""));
            EXPECT_EQ(got.mode, e.value("mode", ""));
            EXPECT_EQ(got.what, e.value("what", ""));
            EXPECT_EQ(got.cmd, e.value("cmd", ""));
            EXPECT_EQ(got.ok, e.value("ok", true));
            EXPECT_EQ(got.spurious, e.value("spurious", false));
            EXPECT_EQ(got.offset, e.value("offset", -1LL));
            EXPECT_EQ(got.bytes(), e.value("bytes", wlcsim::Bytes{}));
        }
        EXPECT_EQ(matched, expected.size());
    }
}

TEST(Testbed, ReplyListsShowInState) {
    wlcsim::Testbed sim(simulatorOptions());
    sim.replies(5, {{0xaa}, {0xbb, 0xcc}});
    nlohmann::json replies = nlohmann::json::parse(sim.state().json)["replies"];
    EXPECT_EQ(replies["5"]["answers"], (nlohmann::json{"aa", "bbcc"}));
    EXPECT_THROW(sim.replies(6, {{0x01}, {}}), wlcsim::TestbedError);
}

TEST(Testbed, TimedStepRunsLaterAndCanBeCancelled) {
    wlcsim::Testbed sim(simulatorOptions());
    sim.at(50, "set alignment M2C");
    sim.at(50, "set ptmc_id 4321");
    EXPECT_EQ(sim.read("alignment"), "OK\n");
    sim.cancelTimed();
    const size_t mark = sim.traceMark();
    sim.at(50, "set alignment M2C");
    // The cancelled steps were due before this one: had they stayed, they
    // would have run by the time it does.
    sim.waitFor("change", "alignment", mark);
    EXPECT_EQ(sim.read("alignment"), "M2C\n");
    EXPECT_EQ(sim.read("ptmc_id"), "1234\n") << "a cancelled step ran";
    EXPECT_TRUE(sim.events("change", "ptmc_id").empty()) << "a cancelled step ran";
}

TEST(Testbed, WaitForReturnsTheFirstEventOrSaysWhyNone) {
    wlcsim::Testbed sim(simulatorOptions());
    // One traced already is returned at once; one still to come when it is.
    const size_t mark = sim.traceMark();
    sim.notify("alignment");
    EXPECT_EQ(sim.waitFor("change", "alignment", mark, 0).attr, "alignment");
    const size_t later = sim.traceMark();
    sim.at(30, "set ptmc_id 4321");
    const wlcsim::TraceEvent change = sim.waitFor("change", "", later);
    EXPECT_EQ(change.attr, "ptmc_id");
    EXPECT_EQ(change.data, "4321\n");

    // None within the time-out.
    try {
        sim.waitFor("tx", "", 0, 50);
        FAIL() << "a wait for an event that never came returned";
    } catch (const wlcsim::TestbedError &e) {
        EXPECT_STREQ(e.what(), "no \"tx\" event in the trace within 50 ms");
    }
    try {
        sim.waitFor("change", "txdone", later, 20);
        FAIL() << "an event on another attribute was taken";
    } catch (const wlcsim::TestbedError &e) {
        EXPECT_STREQ(e.what(), "no \"change\" event on txdone in the trace within 20 ms");
    }

    // A simulator that ended says so at once, not at the time-out.
    kill(sim.pid(), SIGKILL);
    const auto start = std::chrono::steady_clock::now();
    try {
        sim.waitFor("tx", "", 0, 60000);
        FAIL() << "a wait on a dead simulator returned";
    } catch (const wlcsim::TestbedError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("no \"tx\" event in the trace: wlcsim ended first", 0), 0u)
            << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
        << "waited for the time-out";
    EXPECT_EQ(sim.waitFor("change", "ptmc_id", later, 0).data, "4321\n") << "what was traced stays";
}

// The wait status of the last stop: -1 before any, a clean exit after
// SIGTERM, the signal of a simulator that was killed.
TEST(Testbed, LastExitStatusTellsHowTheLastRunEnded) {
    wlcsim::Testbed sim(simulatorOptions());
    EXPECT_EQ(sim.lastExitStatus(), -1);
    EXPECT_TRUE(sim.exitedCleanly());
    const int status = sim.stop();
    EXPECT_EQ(sim.lastExitStatus(), status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(sim.exitedCleanly());

    ASSERT_TRUE(sim.start(simulatorOptions())) << sim.error();
    EXPECT_EQ(sim.lastExitStatus(), status) << "starting kept the last run's status";
    kill(sim.pid(), SIGKILL);
    sim.stop();
    EXPECT_TRUE(WIFSIGNALED(sim.lastExitStatus()) && WTERMSIG(sim.lastExitStatus()) == SIGKILL)
        << sim.lastExitStatus();
    EXPECT_FALSE(sim.exitedCleanly());
    EXPECT_EQ(sim.stop(), -1) << "nothing ran";
    EXPECT_FALSE(sim.exitedCleanly()) << "a stop with nothing running kept the status";
}

// "reply TYPE echo": the pad echoes requests of TYPE again (-1: of every type).
TEST(Testbed, ReplyEchoDropsTheScriptedAnswers) {
    wlcsim::Testbed sim(simulatorOptions());
    sim.reply(5, {0xaa});
    sim.reply(6, {0xbb});
    sim.reply(-1, {0xcc});
    sim.replyEcho(5);
    EXPECT_EQ(nlohmann::json::parse(sim.state().json)["replies"],
              (nlohmann::json{{"6", {{"answers", {"bb"}}, {"next", 0}}},
                              {"*", {{"answers", {"cc"}}, {"next", 0}}}}));
    sim.replyEcho(-1);
    EXPECT_EQ(nlohmann::json::parse(sim.state().json)["replies"], nlohmann::json::object());
}

TEST(Testbed, RefusedCommandCarriesTheReason) {
    wlcsim::Testbed sim(simulatorOptions());
    EXPECT_FALSE(sim.command("fault no_such_fault"));
    try {
        sim.control("delay txdone soon");
        FAIL() << "a refused command did not throw";
    } catch (const wlcsim::TestbedError &e) {
        EXPECT_NE(std::string(e.what()).find("wlcsim refused 'delay txdone soon': "), std::string::npos)
            << e.what();
        EXPECT_EQ(std::string(e.what()).find(": refused"), std::string::npos)
            << "no reason given: " << e.what();
    }
}

// A command that cannot reach a simulator is no refusal: it says why.
TEST(Testbed, ControlWithoutASimulatorSaysWhy) {
    wlcsim::Testbed sim{wlcsim::Testbed::Deferred{}};
    EXPECT_FALSE(sim.command("clear"));
    try {
        sim.control("clear");
        FAIL() << "a command without a simulator did not throw";
    } catch (const wlcsim::TestbedError &e) {
        EXPECT_STREQ(e.what(), "wlcsim testbed: cannot send 'clear': no simulator is started");
    }
}

TEST(Testbed, EnvironmentPointsAtTheMount) {
    wlcsim::Testbed sim(simulatorOptions());
    const std::string mount = sim.mountPoint();
    EXPECT_EQ(getenv("VENDOR_VELTRA_WLC_DEV_DIR"), mount + "/wireless/device");
    EXPECT_EQ(getenv("VENDOR_VELTRA_WLC_PSP_DIR"), mount + "/wireless");
    EXPECT_EQ(getenv("VENDOR_VELTRA_BATT_PSP_DIR"), mount + "/battery");
    EXPECT_EQ(access((sim.deviceDir() + "/txlen").c_str(), F_OK), 0);
    EXPECT_EQ(sim.path("battery/fan_level"), mount + "/battery/fan_level");
    EXPECT_EQ(sim.path("serial_number"), mount + "/wireless/serial_number");
}

TEST(Testbed, GoneAfterATestThrows) {
    std::string mount;
    pid_t pid = -1;
    try {
        wlcsim::Testbed sim(simulatorOptions());
        mount = sim.mountPoint();
        pid = sim.pid();
        throw std::runtime_error("the test failed");
    } catch (const std::runtime_error &) {
    }
    ASSERT_GT(pid, 0);
    EXPECT_NE(access((mount + "/control/state").c_str(), F_OK), 0) << "still mounted";
    EXPECT_NE(access(mount.c_str(), F_OK), 0) << "temporary directory left behind";
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "wlcsim not reaped";
}

bool listedInMounts(const std::string &path) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        if (point == path) return true;
    }
    return false;
}

// A test process killed outright leaves its directory, and here its mount
// too (its simulator is killed as well): the next Testbed removes both, and
// leaves a living owner's directory alone.
TEST(Testbed, RemovesWhatAKilledTestLeftBehind) {
    // A TMPDIR of its own: test beds of tests running beside this one would
    // clean up what it leaves behind on purpose.
    char privateTmp[] = "/tmp/testbed-stale-XXXXXX";
    ASSERT_NE(mkdtemp(privateTmp), nullptr);
    const char *outerTmp = getenv("TMPDIR");
    const std::string savedTmp = outerTmp != nullptr ? outerTmp : "";
    setenv("TMPDIR", privateTmp, 1);
    struct RestoreTmp {
        std::string saved;
        std::string dir;
        ~RestoreTmp() {
            if (saved.empty())
                unsetenv("TMPDIR");
            else
                setenv("TMPDIR", saved.c_str(), 1);
            rmdir(dir.c_str());
        }
    } restore{savedTmp, privateTmp};

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(report[0]);
        wlcsim::Testbed sim(simulatorOptions());
        const std::string line = std::to_string(sim.pid()) + " " + sim.mountPoint() + "\n";
        if (write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
        pause();
        _exit(0);
    }
    close(report[1]);
    std::string line;
    char c = 0;
    while (read(report[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    close(report[0]);
    ASSERT_FALSE(line.empty()) << "the test process did not start its simulator";
    const pid_t simulator = std::stoi(line.substr(0, line.find(' ')));
    const std::string mount = line.substr(line.find(' ') + 1);
    const std::string dir = mount.substr(0, mount.rfind('/'));

    wlcsim::Testbed living(simulatorOptions());
    kill(simulator, SIGKILL);
    kill(test, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    // The killed simulator is the child of a dead process: init reaps it.
    for (int i = 0; i < 500 && kill(simulator, 0) == 0; ++i)
        usleep(10 * 1000);
    ASSERT_NE(kill(simulator, 0), 0) << "the killed simulator was not reaped within 5 s";
    ASSERT_EQ(access(dir.c_str(), F_OK), 0) << "nothing was left behind to clean";
    EXPECT_TRUE(listedInMounts(mount)) << "the dead simulator's mount is gone already";

    wlcsim::Testbed next(simulatorOptions());
    EXPECT_NE(access(dir.c_str(), F_OK), 0) << dir << " left behind";
    EXPECT_FALSE(listedInMounts(mount));
    EXPECT_EQ(access((living.mountPoint() + "/control/state").c_str(), F_OK), 0)
        << "a living test bed's directory was removed";
}

TEST(Testbed, StartFailuresSayWhy) {
    wlcsim::Options bad = simulatorOptions();
    bad.scenarioJson = "{\"no_such_key\": 1}";
    wlcsim::Testbed deferred{wlcsim::Testbed::Deferred{}};
    EXPECT_FALSE(deferred.start(bad));
    EXPECT_NE(deferred.error().find("wlcsim exited before mounting"), std::string::npos) << deferred.error();
    EXPECT_FALSE(deferred.exitedCleanly());

    wlcsim::Options missing;
    missing.wlcsim = "/nonexistent/wlcsim";
    EXPECT_THROW(wlcsim::Testbed{missing}, wlcsim::TestbedError);
}

}  // namespace
