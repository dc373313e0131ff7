// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The replay player driven through the simulator's file operations, without
// a mount: what each access gets, and how divergences are reported.
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "simulator.h"
#include "trace_record.h"

namespace {

const std::string kDev = "/sys/class/power_supply/wireless/device/";

// One strace line of process 10 at 10:00:00 plus `ms` milliseconds.
std::string at(int ms, const std::string &call) {
    char stamp[32];
    snprintf(stamp, sizeof stamp, "10 10:00:%02d.%06d ", ms / 1000, (ms % 1000) * 1000);
    return stamp + call + "\n";
}

std::string fd(const std::string &attr) { return "3<" + kDev + attr + ">"; }

class ReplayPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/replay-player-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        capture_ = dir_ + "/capture.log";
        sim_ = std::make_unique<wlcsim::Simulator>([this](void *) { ++wakes_; }, [](void *) {});
    }
    void TearDown() override {
        sim_.reset();
        unlink(capture_.c_str());
        unlink((dir_ + "/trace.jsonl").c_str());
        rmdir(dir_.c_str());
    }

    // Loads `text` as the capture; "" or the load error.
    std::string load(const std::string &text, bool strict = false) {
        std::ofstream(capture_) << text;
        sim_->configure(wlcsim::Settings());
        std::string error;
        EXPECT_TRUE(sim_->openTrace(dir_ + "/trace.jsonl", &error)) << error;
        std::string err = sim_->loadReplay(capture_, strict);
        sim_->startEvents();
        return err;
    }

    int open(const std::string &attr, int flags, uint64_t *fh) {
        return sim_->open("/wireless/device/" + attr, flags, fh);
    }
    int lookup(const std::string &attr) {
        struct stat st;
        return sim_->getattr("/wireless/device/" + attr, &st);
    }
    std::string read(uint64_t fh, int *result = nullptr, size_t size = 4096) {
        char buf[4096];
        int n = sim_->read(fh, buf, size, 0);
        if (result) *result = n;
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
    int write(uint64_t fh, const std::string &data) { return sim_->write(fh, data.data(), data.size(), 0); }
    // True when the poll reports the attribute changed (POLLPRI).
    bool changed(uint64_t fh) {
        unsigned revents = 0;
        EXPECT_EQ(sim_->poll(fh, &handle_, &revents), 0);
        return (revents & POLLPRI) != 0;
    }
    // Until the simulator has woken a poller, for at most 10 s from @p start.
    void waitForAWake(std::chrono::steady_clock::time_point start) const {
        while (wakes_ == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    nlohmann::json replayState() {
        uint64_t fh = 0;
        EXPECT_EQ(sim_->open("/control/state", O_RDONLY, &fh), 0);
        nlohmann::json state = nlohmann::json::parse(read(fh));
        sim_->release(fh);
        return state["replay"];
    }
    // The trace's events of kind @p ev ("": all), read as the replay reads a
    // trace; the simulator writes no line that is not an event.
    std::vector<capture::TraceRecord> traceEvents(const std::string &ev) {
        std::vector<capture::TraceRecord> events;
        std::ifstream in(dir_ + "/trace.jsonl");
        std::string line;
        while (std::getline(in, line)) {
            capture::TraceRecord e;
            if (!capture::parseTraceRecord(line, &e)) {
                ADD_FAILURE() << "not a trace event: " << line;
                continue;
            }
            if (ev.empty() || e.ev == ev) events.push_back(std::move(e));
        }
        return events;
    }

    std::string dir_, capture_;
    std::unique_ptr<wlcsim::Simulator> sim_;
    std::atomic<int> wakes_{0};
    int handle_ = 0;
};

TEST_F(ReplayPlayerTest, AnswersEveryAccessAsTheRecordedDriverDid) {
    ASSERT_EQ(
        load(at(0,
                "openat(AT_FDCWD, \"" + kDev + "txlen\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = " + fd("txlen")) +
             at(1, "write(" + fd("txlen") + ", \"5\", 1) = -1 EBUSY (Device or resource busy)") +
             at(2, "close(" + fd("txlen") + ") = 0") +
             at(3, "openat(AT_FDCWD, \"" + kDev + "rxlen\", O_RDONLY) = " + fd("rxlen")) +
             at(4, "read(" + fd("rxlen") + ", \"7\\n\", 4096) = 2") +
             at(5, "openat(AT_FDCWD, \"" + kDev +
                       "rxdata\", O_RDONLY) = -1 ENOENT (No such file or directory)") +
             at(6, "openat(AT_FDCWD, \"" + kDev + "features\", O_RDWR) = -1 EACCES (Permission denied)") +
             "garbage\n"),
        "");
    uint64_t fh = 0;
    EXPECT_EQ(lookup("txlen"), 0);
    ASSERT_EQ(open("txlen", O_WRONLY, &fh), 0);
    EXPECT_EQ(write(fh, "5"), -EBUSY);
    sim_->release(fh);
    ASSERT_EQ(open("rxlen", O_RDONLY, &fh), 0);
    EXPECT_EQ(read(fh), "7\n");
    // The kernel may look a missing name up more than once for one open.
    EXPECT_EQ(lookup("rxdata"), -ENOENT);
    EXPECT_EQ(lookup("rxdata"), -ENOENT);
    EXPECT_EQ(open("features", O_RDWR, &fh), -EACCES);

    nlohmann::json state = replayState();
    EXPECT_EQ(state["format"], "strace");
    EXPECT_EQ(state["steps"], 6);
    EXPECT_EQ(state["played"], 6);
    EXPECT_EQ(state["divergences"], 0);
    EXPECT_EQ(state["skipped_lines"], 1);
    EXPECT_TRUE(state["first_divergence"].is_null());
    ASSERT_EQ(traceEvents("lookup").size(), 2u);
    EXPECT_EQ(traceEvents("lookup")[0].error, "ENOENT");
    EXPECT_TRUE(traceEvents("divergence").empty());
}

// The library's accesses in the cases below, after opening txdata for
// writing (step 1, line 1).
const std::string kRecorded =
    at(0, "openat(AT_FDCWD, \"" + kDev + "txdata\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = " + fd("txdata")) +
    at(1, "write(" + fd("txdata") + ", \"\\x01\\x02\", 2) = 2") + at(2, "close(" + fd("txdata") + ") = 0") +
    at(3, "openat(AT_FDCWD, \"" + kDev + "txlen\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = " + fd("txlen"));

TEST_F(ReplayPlayerTest, TheFirstDivergenceIsReportedWithStepLineAndBothSides) {
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>>
            accesses;  // attribute, bytes to write ("" opens, R reads, P polls)
        std::string message;
    } cases[] = {
        {"other bytes",
         {{"txdata", ""}, {"txdata", "\x01\x03"}},
         "step 2 (CAPTURE:2): expected write txdata 0102, got write txdata 0103"},
        {"out of order", {{"txlen", ""}}, "step 1 (CAPTURE:1): expected open txdata w, got open txlen w"},
        {"another kind",
         {{"txdata", ""}, {"txdata", "R"}},
         "step 2 (CAPTURE:2): expected write txdata 0102, got read txdata"},
        {"a poll instead",
         {{"txdata", ""}, {"txdata", "P"}},
         "step 2 (CAPTURE:2): expected write txdata 0102, got poll txdata"},
        {"not in the recording",
         {{"txdata", ""}, {"txdata", "\x01\x02"}, {"txlen", ""}, {"txdata", ""}},
         "step 4 (CAPTURE:4): expected end of recording, got open txdata w"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_EQ(load(kRecorded), "");
        testing::internal::CaptureStderr();
        uint64_t fh = 0;
        for (const auto &a : c.accesses) {
            if (a.second.empty())
                open(a.first, O_WRONLY, &fh);
            else if (a.second == "R")
                read(fh);
            else if (a.second == "P")
                changed(fh);
            else
                write(fh, a.second);
        }
        std::string expected = "replay diverged at " + c.message;
        expected.replace(expected.find("CAPTURE"), 7, capture_);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "wlcsim: " + expected + "\n");
        nlohmann::json state = replayState();
        EXPECT_EQ(state["divergences"], 1);
        EXPECT_EQ(state["first_divergence"], expected);
        std::vector<capture::TraceRecord> events = traceEvents("divergence");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].step, std::stoi(c.message.substr(5)));
        // The divergence comes just before the access it reports on, with
        // that access's time: the trace's time never goes backwards.
        const std::vector<capture::TraceRecord> all = traceEvents("");
        for (size_t i = 0; i < all.size(); ++i) {
            if (i > 0) {
                EXPECT_LE(all[i - 1].tsNs, all[i].tsNs) << "event " << i << " (" << all[i].ev << ")";
            }
            if (all[i].ev != "divergence") continue;
            ASSERT_LT(i + 1, all.size());
            EXPECT_EQ(all[i].got.rfind(all[i + 1].ev + " " + all[i + 1].attr, 0), 0u) << all[i].got;
            EXPECT_EQ(all[i].tsNs, all[i + 1].tsNs) << all[i].got;
        }
    }
}

TEST_F(ReplayPlayerTest, AfterADivergenceThePadModelAnswers) {
    ASSERT_EQ(load(kRecorded), "");
    testing::internal::CaptureStderr();
    uint64_t fh = 0;
    ASSERT_EQ(open("txdata", O_WRONLY, &fh), 0);
    EXPECT_EQ(write(fh, "\x09"), 1);  // diverges; the model stores it
    EXPECT_EQ(open("wpc_ready", O_RDONLY, &fh), 0);
    EXPECT_EQ(read(fh), "1\n");
    EXPECT_EQ(lookup("txlen"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(replayState()["divergences"], 1);
}

TEST_F(ReplayPlayerTest, StrictRefusesEveryLaterAccess) {
    ASSERT_EQ(load(kRecorded, true), "");
    testing::internal::CaptureStderr();
    uint64_t fh = 0, other = 0;
    ASSERT_EQ(open("txdata", O_WRONLY, &fh), 0);
    EXPECT_EQ(write(fh, "\x09"), -EIO);
    EXPECT_EQ(write(fh, "\x01\x02"), -EIO);
    EXPECT_EQ(open("txlen", O_WRONLY, &other), -EIO);
    EXPECT_EQ(lookup("txlen"), -EIO);
    int result = 0;
    read(fh, &result);
    EXPECT_EQ(result, -EIO);
    unsigned revents = 0;
    EXPECT_EQ(sim_->poll(fh, &handle_, &revents), -EIO);
    testing::internal::GetCapturedStderr();
    nlohmann::json state = replayState();
    EXPECT_EQ(state["strict"], true);
    EXPECT_EQ(state["divergences"], 5);
    EXPECT_EQ(state["played"], 1);
}

TEST_F(ReplayPlayerTest, ADoneFlagRisesAfterTheRecordedDelayAndATimeoutNever) {
    // txdone rose 300 ms after the library read it; rxdone never did.
    ASSERT_EQ(load(at(0, "openat(AT_FDCWD, \"" + kDev + "txdone\", O_RDONLY) = " + fd("txdone")) +
                   at(1, "read(" + fd("txdone") + ", \"0\", 1) = 1") +
                   at(2, "poll([{fd=" + fd("txdone") +
                             ", events=POLLPRI|POLLERR}], 1, 30000) = 1 ([{fd=3, revents=POLLPRI|POLLERR}]) "
                             "<0.299000>") +
                   at(301, "openat(AT_FDCWD, \"" + kDev + "txdone\", O_RDONLY) = " + fd("txdone")) +
                   at(302, "read(" + fd("txdone") + ", \"1\", 1) = 1") +
                   at(303, "openat(AT_FDCWD, \"" + kDev + "rxdone\", O_RDONLY) = " + fd("rxdone")) +
                   at(304, "read(" + fd("rxdone") + ", \"0\", 1) = 1") +
                   at(305, "poll([{fd=" + fd("rxdone") +
                               ", events=POLLPRI|POLLERR}], 1, 200) = 0 (Timeout) <0.200000>")),
              "");
    uint64_t fh = 0;
    ASSERT_EQ(open("txdone", O_RDONLY, &fh), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(fh), "0");
    EXPECT_FALSE(changed(fh));
    waitForAWake(start);
    EXPECT_EQ(wakes_, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(changed(fh));  // the same poll call, asking again after the wake
    sim_->release(fh);
    ASSERT_EQ(open("txdone", O_RDONLY, &fh), 0);
    EXPECT_EQ(read(fh), "1");
    sim_->release(fh);

    ASSERT_EQ(open("rxdone", O_RDONLY, &fh), 0);
    EXPECT_EQ(read(fh), "0");
    EXPECT_FALSE(changed(fh));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(wakes_, 1);
    EXPECT_FALSE(changed(fh));
    sim_->release(fh);
    EXPECT_EQ(replayState()["played"], 8);
    EXPECT_EQ(replayState()["divergences"], 0);
}

// The pad answered while the library still waited for txdone: rxdone
// already reads '1' when the library comes to it, without a poll. The
// replayed driver's trace has the pad's answer before that read, as the
// recorded one had, and only once for the reads that follow.
TEST_F(ReplayPlayerTest, AnAnswerThatCameBeforeTheRxdoneReadIsTracedBeforeIt) {
    ASSERT_EQ(
        load(at(0, "openat(AT_FDCWD, \"" + kDev + "rxdone\", O_RDONLY) = " + fd("rxdone")) +
             at(1, "read(" + fd("rxdone") + ", \"1\", 1) = 1") + at(2, "close(" + fd("rxdone") + ") = 0") +
             at(3, "openat(AT_FDCWD, \"" + kDev + "rxdone\", O_RDONLY) = " + fd("rxdone")) +
             at(4, "read(" + fd("rxdone") + ", \"1\", 1) = 1") + at(5, "close(" + fd("rxdone") + ") = 0") +
             at(6, "openat(AT_FDCWD, \"" + kDev + "rxlen\", O_RDONLY) = " + fd("rxlen")) +
             at(7, "read(" + fd("rxlen") + ", \"2\\n\", 4096) = 2") +
             at(8, "openat(AT_FDCWD, \"" + kDev + "rxdata\", O_RDONLY) = " + fd("rxdata")) +
             at(9, "read(" + fd("rxdata") + ", \"\\xaa\\xbb\", 4096) = 2")),
        "");
    for (int i = 0; i < 2; ++i) {
        uint64_t fh = 0;
        ASSERT_EQ(open("rxdone", O_RDONLY, &fh), 0);
        EXPECT_EQ(read(fh), "1");
        sim_->release(fh);
    }
    std::vector<std::string> order;
    for (const capture::TraceRecord &e : traceEvents("")) {
        if (e.ev == "pad") order.push_back("pad " + e.what);
        if (e.ev == "read") order.push_back("read " + e.attr);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"pad answer", "read rxdone", "read rxdone"}));
    const std::vector<capture::TraceRecord> pad = traceEvents("pad");
    ASSERT_EQ(pad.size(), 1u);
    EXPECT_EQ(pad[0].bytes, "\xaa\xbb");
    EXPECT_EQ(replayState()["divergences"], 0);
}

// The capture is read while it plays, and only a window of it is held: a
// capture far longer than that window plays to its end, also when a step
// of another process is never played, and the end of the recording is
// reported with the step and line counts of the whole file.
TEST_F(ReplayPlayerTest, ACaptureLongerThanTheStepsHeldPlaysToItsEnd) {
    constexpr int kReads = 40000;
    std::string text =
        "20 10:00:00.000000 openat(AT_FDCWD, \"" + kDev + "txdone\", O_RDONLY) = " + fd("txdone") + "\n";
    text += at(0, "openat(AT_FDCWD, \"" + kDev + "rxlen\", O_RDONLY) = " + fd("rxlen"));
    for (int i = 0; i < kReads; ++i)
        text += at(1, "read(" + fd("rxlen") + ", \"" + std::to_string(i % 97) +
                          "\", 4096) = " + std::to_string(std::to_string(i % 97).size()));
    ASSERT_EQ(load(text), "");
    uint64_t fh = 0;
    ASSERT_EQ(open("rxlen", O_RDONLY, &fh), 0);
    int wrong = 0;
    for (int i = 0; i < kReads; ++i)
        if (read(fh) != std::to_string(i % 97)) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(replayState()["divergences"], 0);
    EXPECT_EQ(replayState()["played"], kReads + 1);

    testing::internal::CaptureStderr();
    read(fh);
    const std::string expected = "replay diverged at step " + std::to_string(kReads + 3) + " (" + capture_ +
                                 ":" + std::to_string(kReads + 2) +
                                 "): expected end of recording, got read rxlen";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "wlcsim: " + expected + "\n");
    nlohmann::json state = replayState();
    EXPECT_EQ(state["steps"], kReads + 2);
    EXPECT_EQ(state["first_divergence"], expected);
}

// The capture is read again while it plays: when it is no longer the file
// that was counted (cut short, or written on), the replay says so at the
// step where it notices, not "expected end of recording" at a step the file
// does not have.
TEST_F(ReplayPlayerTest, ACaptureThatChangesWhileItPlaysIsNamed) {
    constexpr int kReads = 40000, kKept = 15000;
    std::vector<std::string> lines{
        at(0, "openat(AT_FDCWD, \"" + kDev + "rxlen\", O_RDONLY) = " + fd("rxlen"))};
    for (int i = 0; i < kReads; ++i)
        lines.push_back(at(1, "read(" + fd("rxlen") + ", \"" + std::to_string(i % 10) + "\", 4096) = 1"));
    const struct {
        const char *name;
        size_t linesAfter;  // lines in the file once it changed
        int reads;          // reads that still match
        std::string message;
    } cases[] = {
        {"cut short", kKept, kKept - 1,
         "step 15001 (CAPTURE:15000): the capture changed under the replay (40001 steps when the replay "
         "began, 15000 now), got read rxlen"},
        {"written on", lines.size() + 5, kReads,
         "step 40002 (CAPTURE:40002): the capture changed under the replay (40001 steps when the replay "
         "began, more now), got read rxlen"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::string text;
        for (const std::string &l : lines)
            text += l;
        ASSERT_EQ(load(text), "");
        uint64_t fh = 0;
        ASSERT_EQ(open("rxlen", O_RDONLY, &fh), 0);
        ASSERT_EQ(read(fh), "0");
        {
            std::string changed;
            for (size_t i = 0; i < c.linesAfter; ++i)
                changed += i < lines.size() ? lines[i] : lines.back();
            std::ofstream(capture_, std::ios::trunc) << changed;
        }
        int wrong = 0;
        for (int i = 1; i < c.reads; ++i)
            if (read(fh) != std::to_string(i % 10)) ++wrong;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(replayState()["divergences"], 0);

        testing::internal::CaptureStderr();
        read(fh);
        std::string expected = "replay diverged at " + c.message;
        expected.replace(expected.find("CAPTURE"), 7, capture_);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "wlcsim: " + expected + "\n");
        EXPECT_EQ(replayState()["first_divergence"], expected);
        const std::vector<capture::TraceRecord> events = traceEvents("divergence");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].step, std::stoi(c.message.substr(5)));
        EXPECT_EQ(events[0].expected.find("the capture changed under the replay"),
                  events[0].expected.find(';') + 2)
            << events[0].expected;
    }
}

// A poll call that ran out and was called again is one wait, even when the
// second call is far into the file: the flag rises as the second one saw.
TEST_F(ReplayPlayerTest, APollRetriedFarLaterInTheFileIsOneWait) {
    std::string text =
        at(0, "openat(AT_FDCWD, \"" + kDev + "rxdone\", O_RDONLY) = " + fd("rxdone")) +
        at(1, "read(" + fd("rxdone") + ", \"0\", 1) = 1") +
        at(2, "poll([{fd=" + fd("rxdone") + ", events=POLLPRI|POLLERR}], 1, 100) = 0 (Timeout) <0.100000>");
    // Accesses of other files, more than one read of the file holds.
    for (int i = 0; i < 3000; ++i)
        text += at(50, "openat(AT_FDCWD, \"/etc/hosts\", O_RDONLY) = 4");
    text += at(102,
               "poll([{fd=" + fd("rxdone") +
                   ", events=POLLPRI|POLLERR}], 1, 100) = 1 ([{fd=3, revents=POLLPRI|POLLERR}]) <0.050000>") +
            at(153, "read(" + fd("rxdone") + ", \"1\", 1) = 1");
    ASSERT_EQ(load(text), "");
    uint64_t fh = 0;
    ASSERT_EQ(open("rxdone", O_RDONLY, &fh), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(fh), "0");
    EXPECT_FALSE(changed(fh));
    waitForAWake(start);
    EXPECT_EQ(wakes_, 1);
    EXPECT_TRUE(changed(fh));
    EXPECT_EQ(read(fh), "1");
    nlohmann::json state = replayState();
    EXPECT_EQ(state["steps"], 4);
    EXPECT_EQ(state["played"], 4);
    EXPECT_EQ(state["divergences"], 0);
}

TEST_F(ReplayPlayerTest, ACaptureWithoutDriverAccessIsRefused) {
    EXPECT_EQ(load("1 10:00:00.000001 openat(AT_FDCWD, \"/etc/hosts\", O_RDONLY) = 3\nnonsense\n"),
              capture_ + ": no driver attribute access in this capture (2 lines, 1 not understood)");
    EXPECT_EQ(sim_->loadReplay(dir_ + "/none.log", false), dir_ + "/none.log: No such file or directory");
}

}  // namespace
