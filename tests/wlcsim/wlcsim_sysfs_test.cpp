// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The simulator's attribute files behave as sysfs attributes do: poll with a
// per-file seen counter, one store per write call, reads from an offset, and
// faults switched through the control file.
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/sim_test_util.h"

namespace wlctest {
namespace {

// Runs a simulator per test and checks it from two sides: ordinary file calls on the paths it
// serves, and text commands sent to its control side. State and trace queries then show what the
// simulator recorded, usually from a trace mark taken earlier so that older events do not count.
// The helper at the top makes one poll call and folds a timeout and a failed poll into 0. Order
// matters in the poll tests, because a read is what marks a value as seen.
short pollNow(int fd, int timeoutMs = 0) {
    struct pollfd p = {fd, POLLPRI | POLLERR, 0};
    int r = poll(&p, 1, timeoutMs);
    return r > 0 ? p.revents : 0;
}

TEST(WlcsimSysfs, PollReportsChangeUntilTheFileReadsItAgain) {
    SimHarness sim;
    START_SIM(sim);
    int fd = open(sim.path("alignment").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A fresh open has not seen the current value yet.
    EXPECT_EQ(pollNow(fd), POLLPRI | POLLERR);
    char buf[64];
    // Three bytes are a two-character value and its newline. Reading from offset 0 also marks the
    // value as seen, so the next poll reports nothing.
    ASSERT_EQ(pread(fd, buf, sizeof buf, 0), 3);
    EXPECT_EQ(pollNow(fd), 0);

    // A change made while the poller sleeps wakes it: the change comes
    // once the poll has reached the driver.
    const size_t mark = sim.traceMark();
    // Carries a failure out of the thread: an exception that left the thread function would end
    // the whole process through std::terminate.
    std::string notPolled;
    std::thread changer([&] {
        try {
            sim.waitFor("poll", "alignment", mark);
        } catch (const wlcsim::TestbedError &e) {
            notPolled = e.what();
        }
        // Sent even when the wait failed, so that a poll still sleeping in the main thread has a
        // change to wake it.
        sim.command("set alignment M2C");
    });
    short revents = pollNow(fd, 5000);
    // The join comes before notPolled is read, which orders the thread's write before this read.
    // It also comes before the first ASSERT, whose early return would destroy a joinable thread
    // and terminate the process.
    changer.join();
    ASSERT_EQ(notPolled, "");
    EXPECT_EQ(revents, POLLPRI | POLLERR);
    EXPECT_FALSE(sim.traceEvents("wake", "alignment", mark).empty()) << "not woken by the change";
    // Still reported as changed until read again; a read clears it.
    EXPECT_EQ(pollNow(fd), POLLPRI | POLLERR);
    ASSERT_EQ(pread(fd, buf, sizeof buf, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "M2C\n");
    EXPECT_EQ(pollNow(fd), 0);

    // Setting the same value again is no change; "notify" is one without a
    // new value (a spurious wake).
    ASSERT_TRUE(sim.command("set alignment M2C"));
    EXPECT_EQ(pollNow(fd), 0);
    ASSERT_TRUE(sim.command("notify alignment"));
    EXPECT_EQ(pollNow(fd), POLLPRI | POLLERR);
    close(fd);

    // Without a mark this covers the whole test. The repeated set and the notify came while no
    // poll was sleeping, so neither adds a wake.
    auto wakes = sim.traceEvents("wake", "alignment");
    EXPECT_EQ(wakes.size(), 1u) << "one poller was asleep once";
}

TEST(WlcsimSysfs, SeenCounterBelongsToEachOpenFile) {
    SimHarness sim;
    START_SIM(sim);
    int a = open(sim.path("wpc_ready").c_str(), O_RDONLY);
    int b = open(sim.path("wpc_ready").c_str(), O_RDONLY);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    char c;
    // One byte from offset 0 is enough to mark the value as seen through a.
    ASSERT_EQ(pread(a, &c, 1, 0), 1);
    EXPECT_EQ(pollNow(a), 0);
    EXPECT_EQ(pollNow(b), POLLPRI | POLLERR) << "b has not read";
    close(a);
    close(b);
}

TEST(WlcsimSysfs, EachWriteCallIsOneStoreThatReplacesTheValue) {
    SimHarness sim;
    START_SIM(sim);
    int fd = open(sim.path("qiid").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "4660", 4), 4);
    ASSERT_EQ(write(fd, "7", 1), 1);  // at offset 4: still a whole new value
    close(fd);
    // The value reads back exactly as stored, with no newline added.
    EXPECT_EQ(sim.read("qiid"), "7");

    fd = open(sim.path("features").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "10:1", 4), 4);
    ASSERT_EQ(write(fd, "20:ff", 5), 5);
    ASSERT_EQ(write(fd, "10:2", 4), 4);
    close(fd);
    // The part before the colon acts as a key: the second write to 10 replaces 10:1 in its place,
    // while 20:ff stays as a line of its own.
    EXPECT_EQ(sim.read("features"), "10:2\n20:ff\n");

    // A store the driver refuses fails the write call and keeps the value.
    EXPECT_EQ(writeOnce(sim.path("qiid"), "70000"), EINVAL);
    // Three numbers are refused and eight are taken, a negative last one included.
    EXPECT_EQ(writeOnce(sim.path("fwupdate_data"), "1 2 3"), EINVAL);
    EXPECT_EQ(writeOnce(sim.path("fwupdate_data"), "1 2 3 4 5 6 100 -2"), 0);
    EXPECT_EQ(writeOnce(sim.path("txlen"), "5"), EINVAL) << "txdata is empty";
    EXPECT_EQ(sim.read("qiid"), "7");
    EXPECT_EQ(sim.read("fwupdate_data"), "1 2 3 4 5 6 100 -2");

    auto writes = sim.traceEvents("write", "qiid");
    // Two stores came through fd and one from the refused 70000, since refused stores are traced
    // too. The second has offset 4 because the first write moved the file position by its four
    // bytes.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].data, "4660");
    EXPECT_EQ(writes[0].result, 4);
    EXPECT_EQ(writes[1].offset, 4);
    EXPECT_EQ(writes[2].error, "EINVAL");
}

TEST(WlcsimSysfs, ReadsFromTheOffsetOfAPageSizedSeekableFile) {
    SimHarness sim;
    START_SIM(sim);
    EXPECT_EQ(readAt(sim.path("serial_number")), "12345678\n");
    // The value is nine bytes with its newline: offset 3 leaves six of them, and offset 9 is the
    // end of the file, which reads as empty and not as an error.
    EXPECT_EQ(readAt(sim.path("serial_number"), 3), "45678\n");
    EXPECT_EQ(readAt(sim.path("serial_number"), 9), "");
    struct stat st;
    ASSERT_EQ(stat(sim.path("txdone").c_str(), &st), 0);
    // The size is fixed and says nothing about the length of the value; a reader has to go by what
    // read() returns.
    EXPECT_EQ(st.st_size, 4096);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ASSERT_EQ(stat(sim.path("txlen").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0200u) << "write-only, as sysfs shows a store without a show";
    ASSERT_EQ(stat(sim.path("features").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    int fd = open(sim.path("ptmc_id").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[8];
    EXPECT_EQ(lseek(fd, 2, SEEK_SET), 2);
    // The buffer has room for eight bytes, so the count of three shows that the read began at
    // offset 2 and stopped at the end of the value.
    ASSERT_EQ(read(fd, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "34\n");
    close(fd);
}

TEST(WlcsimSysfs, ReadOnlyAttributesAndNewFilesAreRefused) {
    SimHarness sim;
    START_SIM(sim);
    // Cleared so that an EACCES left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_LT(open(sim.path("alignment").c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_LT(open((sim.deviceDir() + "/newfile").c_str(), O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_EQ(errno, EACCES);
}

// Skipping names that start with a dot drops the "." and ".." entries. A directory that cannot be
// opened gives an empty list, just like an empty one.
std::vector<std::string> listDir(const std::string &path) {
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (!d) return names;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    return names;
}

TEST(WlcsimSysfs, MissingAttributesDisappearAndComeBack) {
    SimHarness sim;
    START_SIM(sim, R"({"missing": ["authtype"]})");
    // Lists the directory anew on each call, so it follows the faults as they are switched. Lookup
    // by name and listing are separate operations, hence the access() checks beside it.
    auto has = [&](const std::string &name) {
        auto names = listDir(sim.deviceDir());
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_NE(access(sim.path("authtype").c_str(), F_OK), 0);
    EXPECT_FALSE(has("authtype"));
    ASSERT_TRUE(sim.command("fault missing stream"));
    EXPECT_NE(access(sim.path("stream").c_str(), F_OK), 0);
    EXPECT_FALSE(has("stream"));
    // Shows that the listing itself worked; an empty list would also have no "stream".
    EXPECT_TRUE(has("txlen"));
    // Without a name this lifts both the fault from the start configuration and the one set by
    // command.
    ASSERT_TRUE(sim.command("clear missing"));
    EXPECT_EQ(access(sim.path("stream").c_str(), F_OK), 0);
    EXPECT_EQ(access(sim.path("authtype").c_str(), F_OK), 0);
    // Adding or removing an entry in the device directory changes this count.
    EXPECT_EQ(listDir(sim.deviceDir()).size(), 22u);
}

TEST(WlcsimSysfs, TheTraceShowsFailedLookupsAndWhoAccessed) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("fault missing rxdata"));
    const size_t mark = sim.traceMark();
    // A missing attribute fails in the lookup: no open reaches the simulator.
    EXPECT_EQ(open(sim.path("rxdata").c_str(), O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ENOENT);
    // A successful access, so that the loop below has open and read events to compare as well as
    // lookups.
    EXPECT_EQ(sim.read("wpc_ready"), "1\n");
    auto lookups = sim.traceEvents("lookup", "rxdata", mark);
    ASSERT_FALSE(lookups.empty());
    EXPECT_EQ(lookups[0].path, "wireless/device/rxdata");
    EXPECT_EQ(lookups[0].error, "ENOENT");
    EXPECT_TRUE(sim.traceEvents("open", "rxdata", mark).empty());
    for (const wlcsim::TraceEvent &e : sim.trace(mark)) {
        SCOPED_TRACE(e.json);
        if (e.ev == "lookup" || e.ev == "open" || e.ev == "read") {
            EXPECT_EQ(e.pid, getpid());
        }
    }
}

TEST(WlcsimSysfs, ControlCommandsAreCheckedAndShownInState) {
    SimHarness sim;
    START_SIM(sim);
    struct Case {
        const char *command;
        bool accepted;
    } cases[] = {
        {"fault refuse txlen EBUSY", true},
        {"fault refuse txdata 5", true},
        {"fault error_frame 7", true},
        {"delay rxdone 40", true},
        {"fault refuse nosuchattr", false},
        {"fault refuse txlen ENOTANERRNO", false},
        {"fault error_frame 256", false},
        {"fault bogus", false},
        {"frobnicate", false},
        {"set", false},
        {"reply 32 00", false},
        {"reply 5 zz", false},
    };
    // Only acceptance is checked here; the state compared afterwards shows that refused commands
    // left no fault behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(sim.command(c.command), c.accepted);
    }
    nlohmann::json state = sim.state();
    // The list does not follow the order of the commands: txdata comes before txlen although it
    // was set later. The number 5 is shown by its errno name, EIO.
    EXPECT_EQ(state["faults"],
              nlohmann::json::array({"refuse txdata EIO", "refuse txlen EBUSY", "error_frame 7"}));
    EXPECT_EQ(state["delays"]["rxdone_ms"], 40);
    // The injected fault wins over the driver's check: txdata is empty, so the same store gives
    // EINVAL once the fault is cleared.
    EXPECT_EQ(writeOnce(sim.path("txlen"), "1"), EBUSY);
    ASSERT_TRUE(sim.command("clear refuse txlen"));
    EXPECT_EQ(writeOnce(sim.path("txlen"), "1"), EINVAL) << "back to the driver's own check";
    ASSERT_TRUE(sim.command("clear"));
    EXPECT_EQ(sim.state()["faults"], nlohmann::json::array());
}

TEST(WlcsimSysfs, SetAndSetrawChangeValuesAndResetRestoresThem) {
    SimHarness sim;
    // A value under "attributes" is read back with a newline added, one under "raw_attributes"
    // byte for byte.
    START_SIM(sim, R"({"attributes": {"alignment": "75"}, "raw_attributes": {"serial_number": "abc"}})");
    EXPECT_EQ(sim.read("alignment"), "75\n");
    EXPECT_EQ(sim.read("serial_number"), "abc");
    ASSERT_TRUE(sim.command("set alignment (12,-5)"));
    // setraw takes hex bytes: 31 and 32 are the characters "1" and "2". With no bytes, as in the
    // next command, the file becomes empty.
    ASSERT_TRUE(sim.command("setraw battery/fan_level 3132"));
    ASSERT_TRUE(sim.command("setraw wpc_ready"));
    EXPECT_EQ(sim.read("alignment"), "(12,-5)\n");
    EXPECT_EQ(sim.read("battery/fan_level"), "12");
    EXPECT_EQ(sim.read("wpc_ready"), "");
    ASSERT_TRUE(sim.command("fault wpc_not_ready"));
    ASSERT_TRUE(sim.command("reset"));
    // Reset returns to the value configured at the start of this test, and it drops the fault set
    // just before.
    EXPECT_EQ(sim.read("alignment"), "75\n");
    EXPECT_EQ(sim.read("wpc_ready"), "1\n");
    EXPECT_EQ(sim.read("battery/fan_level"), "1\n");
    EXPECT_EQ(sim.state()["faults"], nlohmann::json::array());
}

}  // namespace
}  // namespace wlctest
