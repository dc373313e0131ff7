// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcctl sharing one device: the device lock between processes, and the
// ways to send many requests from one process (session, --repeat) so that
// the pad's gap and the sequence numbers hold between them.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "proc_scan.h"
#include "wire/hex.h"
#include "wlcctl_sim_fixture.h"

namespace {

using wlcctltest::json;
using wlcctltest::RunOptions;
using wlcctltest::ToolProcess;
using wlcctltest::ToolResult;
using wlcctltest::WlcctlSim;

// The library's gap between an answer and the next request, in ns; a
// little slack for the clock readings on either side.
constexpr long long kGapNs = 250LL * 1000 * 1000;
constexpr long long kSlackNs = 2LL * 1000 * 1000;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// True when the process of the /proc/PID folder @p proc runs wlcctl: one
// of its arguments names the program (the first natively; under a cross
// build's emulator, the one after the emulator's own). Its name (comm) is
// the emulator's there.
bool runsWlcctl(const std::string &proc) {
    std::ifstream cmdline(proc + "/cmdline");
    std::string argument;
    while (std::getline(cmdline, argument, '\0')) {
        const size_t slash = argument.rfind('/');
        if (argument.substr(slash == std::string::npos ? 0 : slash + 1) == "wlcctl") return true;
    }
    return false;
}

// Waits (at most 5 s) until process @p pid runs wlcctl and holds a
// descriptor on @p dir. Before the exec the forked child still has the
// test's own descriptors, the held lock's among them.
bool holdsOpen(pid_t pid, const std::string &dir) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (runsWlcctl(proc) && wlcctltest::hasDescriptorOn(pid, dir)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// One framed request as the trace shows it.
struct Exchange {
    int sequence;        // from the frame's header byte
    long long txNs;      // the txlen write that started it
    long long answerNs;  // the library's read of the answer (0: none seen)
};

class WlcctlShared : public WlcctlSim {
protected:
    // The framed requests since @p mark, each with the first read of its
    // answer from rxdata.
    std::vector<Exchange> exchanges(size_t mark) const {
        std::vector<Exchange> found;
        for (const wlcsim::TraceEvent &event : sim_.trace(mark)) {
            if (event.ev == "tx" && event.mode == "framed") {
                found.push_back({std::stoi(event.hex.substr(0, 2), nullptr, 16) >> 5, event.tsNs, 0});
            } else if (event.ev == "read" && event.attr == "rxdata" && !found.empty() &&
                       found.back().answerNs == 0 && !event.hex.empty()) {
                found.back().answerNs = event.tsNs;
            }
        }
        return found;
    }

    // Each request starts no sooner than @p gapNs after the previous answer.
    static void expectGaps(const std::vector<Exchange> &found, long long gapNs) {
        for (size_t i = 1; i < found.size(); ++i) {
            SCOPED_TRACE("request " + std::to_string(i + 1));
            ASSERT_NE(found[i - 1].answerNs, 0);
            EXPECT_GE(found[i].txNs - found[i - 1].answerNs, gapNs - kSlackNs);
        }
    }
};

// Holds the lock wlcctl takes, as another wlcctl would.
class HeldDeviceLock {
public:
    explicit HeldDeviceLock(const std::string &dir)
        : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << dir;
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldDeviceLock() { release(); }
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// ------------------------------------------------------------ two processes

TEST_F(WlcctlShared, TwoRunsAtOnceEachGetTheirOwnAnswer) {
    // A slow pad, so that the two exchanges would overlap without the lock.
    command("delay rxdone 100");
    const size_t mark = sim_.traceMark();
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        ToolProcess first(withDirs({"-qq", "prop", "3", "aaaa"}));
        ToolProcess second(withDirs({"-qq", "prop", "4", "bbbb"}));
        const ToolResult a = first.wait(30000);
        const ToolResult b = second.wait(30000);
        EXPECT_EQ(a.exitCode, 0) << a.err;
        EXPECT_EQ(a.out, "aaaa\n");
        EXPECT_EQ(b.exitCode, 0) << b.err;
        EXPECT_EQ(b.out, "bbbb\n");
    }
    // One exchange after the other, each answered, the pad's gap kept
    // between processes too.
    const std::vector<Exchange> found = exchanges(mark);
    ASSERT_EQ(found.size(), 2u * rounds);
    expectGaps(found, kGapNs);
    EXPECT_EQ(sim_.state()["counters"]["answers"], 2 * rounds);
}

TEST_F(WlcctlShared, ALockedDeviceIsWaitedForThenGivenUpWithExit75) {
    HeldDeviceLock held(sim_.deviceDir());
    const size_t mark = sim_.traceMark();
    const long long start = nowMs();
    const ToolResult refused = run({"--wait-lock", "0.3", "prop", "3", "01"});
    EXPECT_GE(nowMs() - start, 300);
    EXPECT_EQ(refused.exitCode, 75);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "wlcctl: " + sim_.deviceDir() +
                               " is in use by another wlcctl (still locked after 0.3 s; see "
                               "--wait-lock)\n");
    EXPECT_TRUE(sim_.traceEvents("open", "", mark).empty()) << "the driver was touched";

    // Reading needs no lock.
    EXPECT_EQ(run({"alignment"}).out, "ok\n");

    // A holder that lets go within the wait: the run waits for it, and its
    // first touch of the driver comes after it.
    const size_t before = sim_.traceMark();
    ToolProcess waiting(withDirs({"-qq", "prop", "3", "02"}));
    ASSERT_TRUE(holdsOpen(waiting.pid(), sim_.deviceDir()))
        << "wlcctl did not open the device directory to lock it within 5 s";
    EXPECT_TRUE(sim_.traceEvents("open", "", before).empty()) << "the driver was touched while locked";
    const long long releasedNs = nowNs();
    held.release();
    const wlcsim::TraceEvent first = sim_.waitFor("open", "", before);
    EXPECT_EQ(first.pid, waiting.pid());
    EXPECT_GE(first.tsNs, releasedNs) << "the driver was touched before the lock was let go";
    const ToolResult sent = waiting.wait(30000);
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out, "02\n");
}

// A signal during a done-flag wait ends wlcctl by that signal, without a
// message and without a channel reset (as documented); the lock goes with
// the process, and the next run works.
TEST_F(WlcctlShared, ASignalDuringAWaitEndsTheRunAndTheNextRunWorks) {
    // Long enough that the interrupted request's answer comes after the
    // next run has had its own, also on a slow machine.
    command("delay rxdone 8000");
    const size_t mark = sim_.traceMark();
    ToolProcess waiting(withDirs({"-qq", "prop", "3", "aa"}));
    // Sent, and txdone up: the run waits for rxdone now, and the driver
    // takes the next run's send.
    sim_.waitFor("change", "txdone", mark);
    ASSERT_EQ(sim_.state()["counters"]["transmissions"], 1);
    waiting.sendSignal(SIGINT);
    const ToolResult interrupted = waiting.wait(10000);
    EXPECT_EQ(interrupted.exitCode, -1) << "ended by the signal";
    EXPECT_EQ(interrupted.out, "");
    EXPECT_EQ(interrupted.err, "");
    EXPECT_TRUE(sim_.traceEvents("write", "ccreset", mark).empty()) << "no channel reset";

    command("delay rxdone 10");
    const ToolResult next = run({"-qq", "prop", "3", "bb"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.out, "bb\n");
}

// ---------------------------------------------------------------- sessions

TEST_F(WlcctlShared, SessionKeepsTheGapAndRisingSequenceNumbers) {
    const std::string file = writeFile("requests",
                                       "# three requests in one process\n"
                                       "prop 3 01\n"
                                       "wlcctl prop 3 \"02 03\"   # quoted, as in a shell\n"
                                       "\n"
                                       "-J prop 3 04\n");
    const size_t mark = sim_.traceMark();
    const ToolResult result = run({"session", file});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "01\n"
              "0203\n"
              R"({"status":0,"status_name":"WLC_OK","type":3,"length":1,"response":"04"})"
              "\n");
    EXPECT_EQ(result.err, "");
    const std::vector<Exchange> found = exchanges(mark);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].sequence, 1);
    EXPECT_EQ(found[1].sequence, 2);
    EXPECT_EQ(found[2].sequence, 3);
    expectGaps(found, kGapNs);
}

TEST_F(WlcctlShared, SessionFromStdinWithFileBytes) {
    const std::string blob = writeFile("blob", std::string("\x00\x0a\xff", 3));
    const std::string commands = writeFile("commands", "prop 7 @" + blob + "\nprop 7 0b\n");
    RunOptions options;
    options.stdinPath = commands;
    const ToolResult result = run({"session"}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "000aff\n0b\n");
    // stdin went to the session; it cannot also be a byte string.
    const std::string again = writeFile("again", "prop 7 @-\n");
    options.stdinPath = again;
    const ToolResult twice = run({"session", "-"}, options);
    EXPECT_EQ(twice.exitCode, 64);
    EXPECT_EQ(twice.err,
              "wlcctl: payload \"@-\": stdin is read only once (by the session or one @-)\n"
              "wlcctl: session stopped at stdin:1 (exit 64)\n");
}

TEST_F(WlcctlShared, SessionStopsAtTheFirstFailureUnlessKeepGoing) {
    const std::string file = writeFile("failing", "prop 3 01\ninfo 7\nprop 3 02\n");
    struct Case {
        std::vector<std::string> args;
        const char *out;
        std::string err;
    } cases[] = {
        {{"session", file},
         "01\n",
         "wlcctl: cannot read index 7: WLC_ERR_NOT_SUPPORTED (13)\n"
         "wlcctl: session stopped at " +
             file + ":2 (exit 13)\n"},
        {{"session", "--keep-going", file},
         "01\n02\n",
         "wlcctl: cannot read index 7: WLC_ERR_NOT_SUPPORTED (13)\n"
         "wlcctl: session: 1 of 3 commands failed, the first at " +
             file + ":2 (exit 13)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ToolResult result = run(c.args);
        EXPECT_EQ(result.exitCode, 13);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(WlcctlShared, SessionWithALineThatDoesNotParseSendsNothing) {
    const std::string file = writeFile("typo", "prop 3 01\nprop 3 02\nporp 3 03\n");
    const ToolResult result = run({"session", file});
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "wlcctl: " + file + ":3: unknown command \"porp\"\n");
    EXPECT_EQ(sim_.state()["counters"]["transmissions"], 0);
}

// ------------------------------------------------------------------ repeat

TEST_F(WlcctlShared, RepeatSendsOneRequestNTimesWithTheInterval) {
    const size_t mark = sim_.traceMark();
    const ToolResult result = run({"prop", "3", "0a", "--repeat", "3", "--interval", "300"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0a\n0a\n0a\n");
    const std::vector<Exchange> found = exchanges(mark);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].sequence, 1);
    EXPECT_EQ(found[2].sequence, 3);
    expectGaps(found, 300LL * 1000 * 1000);

    // The first failure ends the repeats with its status, naming its try.
    command("fault bad_crc");
    const ToolResult failed = run({"prop", "3", "0a", "--repeat", "3"});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "wlcctl: prop request failed (try 1 of 3): WLC_ERR_CRC (2)\n");
}

// --keep-going sends every try; each failure names its try, in its line and
// its JSON document, and the exit status is the first failure's.
TEST_F(WlcctlShared, KeepGoingSendsEveryTryAndReportsTheFirstFailure) {
    command("fault times 2 bad_crc");
    const ToolResult result = run({"prop", "3", "0a", "--repeat", "4", "--keep-going"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "0a\n0a\n");
    EXPECT_EQ(result.err,
              "wlcctl: prop request failed (try 1 of 4): WLC_ERR_CRC (2)\n"
              "wlcctl: prop request failed (try 2 of 4): WLC_ERR_CRC (2)\n");

    command("fault once rxdone_never");
    const ToolResult json =
        run({"-J", "prop", "3", "0a", "--timeout", "100", "--repeat", "2", "--keep-going"});
    EXPECT_NE(json.exitCode, 0);
    std::vector<wlcctltest::json> documents;
    std::istringstream lines(json.out);
    for (std::string line; std::getline(lines, line);) {
        documents.push_back(wlcctltest::json::parse(line));
    }
    ASSERT_EQ(documents.size(), 2u) << json.out;
    EXPECT_EQ(documents[0]["try"], 1);
    EXPECT_EQ(documents[0]["status_name"], "WLC_ERR_TIMEOUT");
    EXPECT_EQ(documents[1]["try"], 2);
    EXPECT_EQ(documents[1]["status"], 0);
}

// ------------------------------------------------------------ byte strings

TEST_F(WlcctlShared, AuthMessageFromAFileGoesOutAsItsRawBytes) {
    std::string certificate;
    for (int i = 0; i < 300; ++i)
        certificate.push_back(static_cast<char>(i * 7));
    const std::string file = writeFile("cert.bin", certificate);
    const size_t mark = sim_.traceMark();
    const ToolResult result = run({"auth", "send", "25", "@" + file});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string hex = wire::encodeHex(certificate);
    EXPECT_EQ(result.out, hex + "\n");  // the pad echoes it
    const std::vector<wlcsim::TraceEvent> tx = sim_.traceEvents("tx", "", mark);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].hex, hex);

    // The same bytes as the lines of `xxd -p`.
    std::string lines;
    for (size_t i = 0; i < hex.size(); i += 60)
        lines += hex.substr(i, 60) + "\n";
    EXPECT_EQ(run({"auth", "send", "25", lines}).out, hex + "\n");
}

}  // namespace
