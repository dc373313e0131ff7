// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The charger driver unbound from its device while the library uses it, and
// bound again: the simulator's files behave as kernfs does on unbind, and
// every library call ends with the result it gives for an attribute that
// fails or disappears, within its time-out, with no descriptor left open.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/sim_test_util.h"
#include "wlcproto.h"

namespace wlctest {
namespace {

std::string expand(std::string line, const std::string &dev) {
    size_t at = line.find("{dev}");
    if (at != std::string::npos) line.replace(at, 5, dev);
    return line;
}

std::vector<std::string> expandAll(const std::vector<std::string> &lines, const std::string &dev) {
    std::vector<std::string> out;
    for (const std::string &l : lines)
        out.push_back(expand(l, dev));
    return out;
}

WlcStatus propRequest(size_t *answerLength, int32_t timeoutMs = 300) {
    const uint8_t payload[] = {0x01, 0x02};
    uint8_t answer[8] = {};
    return sendPropRequest(0x05, payload, sizeof payload, answer, answerLength, timeoutMs);
}

TEST(WlcsimUnbind, FilesBehaveAsKernfsOnUnbind) {
    SimHarness sim;
    START_SIM(sim);
    const std::string txdone = sim.path("txdone");
    const int open1 = ::open(txdone.c_str(), O_RDONLY | O_CLOEXEC);
    const int writer = ::open(sim.path("qiid").c_str(), O_WRONLY | O_CLOEXEC);
    const int battery = ::open(sim.path("battery/fan_level").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open1, 0);
    ASSERT_GE(writer, 0);
    ASSERT_GE(battery, 0);
    char byte = 0;
    ASSERT_EQ(::read(open1, &byte, 1), 1);

    // A waiter already blocked in poll is not woken by the unbind: it ends
    // at its time-out (where the kernel's last look finds the file gone).
    long long waited = -1;
    const size_t mark = sim.traceMark();
    std::thread waiter([&] {
        pollfd entry{open1, POLLPRI | POLLERR, 0};
        long long start = monotonicMs();
        poll(&entry, 1, 600);
        waited = monotonicMs() - start;
    });
    // The unbind comes once the waiter's poll has reached the driver.
    std::string notPolled;
    try {
        sim.waitFor("poll", "txdone", mark);
    } catch (const wlcsim::TestbedError &e) {
        notPolled = e.what();
    }
    const bool unbound = notPolled.empty() && sim.command("unbind");
    waiter.join();
    ASSERT_EQ(notPolled, "") << "the waiter did not poll";
    ASSERT_TRUE(unbound);
    EXPECT_GE(waited, 590) << "woken by the unbind";

    errno = 0;
    EXPECT_EQ(::open(txdone.c_str(), O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(access(sim.path("serial_number").c_str(), F_OK), -1) << "the whole driver goes";
    EXPECT_EQ(access(sim.path("battery/fan_level").c_str(), F_OK), 0) << "another driver's file";
    EXPECT_EQ(access(sim.deviceDir().c_str(), F_OK), 0) << "the device itself stays";

    errno = 0;
    EXPECT_EQ(pread(open1, &byte, 1, 0), -1);
    EXPECT_EQ(errno, ENODEV);
    errno = 0;
    EXPECT_EQ(::write(writer, "5", 1), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(pread(battery, &byte, 1, 0), 1);

    // A poll started now returns at once, with POLLERR | POLLPRI.
    pollfd entry{open1, POLLPRI | POLLERR, 0};
    long long start = monotonicMs();
    EXPECT_EQ(poll(&entry, 1, 5000), 1);
    EXPECT_LT(monotonicMs() - start, 2000);
    EXPECT_EQ(entry.revents & (POLLPRI | POLLERR), POLLPRI | POLLERR);
    EXPECT_EQ(sim.state()["driver"], "unbound");

    // Bound again: the files are back with the start values, and the ones
    // opened before stay dead.
    ASSERT_TRUE(sim.command("set alignment M2C"));
    ASSERT_TRUE(sim.command("bind"));
    EXPECT_EQ(sim.read("alignment"), "OK\n");
    EXPECT_EQ(sim.state()["driver"], "bound");
    errno = 0;
    EXPECT_EQ(pread(open1, &byte, 1, 0), -1);
    EXPECT_EQ(errno, ENODEV);
    close(open1);
    close(writer);
    close(battery);
    EXPECT_EQ(sim.traceEvents("unbind").size(), 1u);
    EXPECT_EQ(sim.traceEvents("bind").size(), 1u);
}

TEST(WlcsimUnbind, TransmissionInProgressEndsWithTheDriver) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("delay txdone 200"));
    ASSERT_EQ(writeOnce(sim.path("txdata"), frame(5, 1, "\x01")), 0);
    ASSERT_EQ(writeOnce(sim.path("txlen"), "4"), 0);
    ASSERT_TRUE(sim.command("unbind"));
    ASSERT_TRUE(sim.command("bind"));
    // A step timed after the 200 ms of the txdone delay: once it has run,
    // the delay has passed too.
    const size_t mark = sim.traceMark();
    ASSERT_TRUE(sim.command("at 250ms notify alignment"));
    sim.waitFor("change", "alignment", mark);
    EXPECT_EQ(sim.read("txdone"), "0\n");
    EXPECT_TRUE(sim.traceEvents("change", "txdone", mark).empty());
    EXPECT_TRUE(sim.traceEvents("pad").empty());
}

TEST(WlcsimUnbind, CommandsAreCheckedAndRepeatable) {
    SimHarness sim;
    START_SIM(sim);
    EXPECT_FALSE(sim.command("unbind now"));
    EXPECT_FALSE(sim.command("unbind on-open nosuch"));
    EXPECT_FALSE(sim.command("unbind on-open battery/fan_level"));
    EXPECT_FALSE(sim.command("bind again"));
    EXPECT_TRUE(sim.command("bind")) << "binding a bound driver changes nothing";
    EXPECT_TRUE(sim.command("unbind on-open rxlen"));
    EXPECT_EQ(sim.state()["unbind_armed"], "on-open rxlen");
    EXPECT_TRUE(sim.command("unbind on-poll rxdone"));
    EXPECT_EQ(sim.state()["unbind_armed"], "on-poll rxdone");
    EXPECT_TRUE(sim.command("at 1s bind"));
    EXPECT_TRUE(sim.command("unbind"));
    EXPECT_TRUE(sim.command("unbind"));
    EXPECT_TRUE(sim.command("reset"));
    EXPECT_EQ(sim.state()["driver"], "bound");
}

// A status read or control write while the driver is gone (its open fails
// with ENOENT; an open for writing asks to create the file, which a sysfs
// directory refuses with EACCES), or when the driver goes right after the call opened its
// attribute (the read or write fails with ENODEV).
struct StatusCase {
    const char *name;
    const char *attr;  // the attribute the call opens first
    std::function<WlcStatus()> call;
    WlcStatus whileGone;
    std::vector<std::string> whileGoneLines;
    WlcStatus goneAfterOpen;
    std::vector<std::string> goneAfterOpenLines;
};

TEST(WlcsimUnbind, StatusCallsGiveTheirMissingAttributeResults) {
    const StatusCase cases[] = {
        {"isDevicePresent",
         "serial_number",
         [] {
             uint8_t t;
             uint32_t v;
             return isDevicePresent(&t, &v);
         },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to open {psp}/serial_number, err 2: No such file or directory"},
         WLC_ERR_IO,
         {"E/wlcproto: Failed to get serial {psp}/serial_number, err 19: No such device"}},
        {"getPTMC",
         "ptmc_id",
         [] {
             uint32_t p;
             return getPTMC(&p);
         },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to open {dev}/ptmc_id, err 2: No such file or directory"},
         WLC_ERR_IO,
         {"E/wlcproto: Failed to get ptmc {dev}/ptmc_id, err 19: No such device"}},
        {"getWLCAlignment",
         "alignment",
         [] {
             uint8_t s;
             int8_t p;
             int32_t x, y;
             return getWLCAlignment(&s, &p, &x, &y);
         },
         WLC_ERR_INVALID,
         {},
         WLC_ERR_IO,
         {"E/wlcproto: Error reading alignment"}},
        {"getFeature",
         "features",
         [] {
             uint64_t v;
             return getFeature(0x10, &v);
         },
         WLC_ERR_NOT_FOUND,
         {},
         WLC_ERR_IO,
         {}},
        {"getWlcInfo",
         "maxpower",
         [] {
             int32_t v;
             return getWlcInfo(WLC_INFO_MAXPOWER, &v);
         },
         WLC_ERR_NOT_SUPPORTED,
         {},
         WLC_ERR_NOT_SUPPORTED,
         {}},
        // Set up while the driver is gone, the library takes the battery's
        // fan_level, which stays.
        {"getFanLevelHint",
         "fan_level",
         [] {
             int32_t v;
             return getFanLevelHint(&v);
         },
         WLC_OK,
         {},
         WLC_ERR_IO,
         {"E/wlcproto: Error reading fan level"}},
        {"setQiId",
         "qiid",
         [] { return setQiId(4660); },
         WLC_ERR_IO,
         {"E/wlcproto: Cannot open for write: {dev}/qiid"},
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write {dev}/qiid, err 19: No such device"}},
        {"setAuthStart",
         "authstart",
         [] { return setAuthStart(); },
         WLC_OK,
         {"W/wlcproto: Cannot open authstart path: {dev}/authstart"},
         WLC_OK,
         {"W/wlcproto: Cannot open authstart path: {dev}/authstart"}},
        {"uploadFwUpdateData",
         "fwupdate_data",
         [] {
             FwUpdateData d = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
             return uploadFwUpdateData(&d, 0);
         },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to open {dev}/fwupdate_data, err 13: Permission denied"},
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write {dev}/fwupdate_data, err 19: No such device"}},
    };
    SimHarness sim;
    START_SIM(sim);
    for (const StatusCase &c : cases) {
        for (bool afterOpen : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (afterOpen ? ": gone after the open" : ": gone"));
            ASSERT_TRUE(sim.command("reset"));
            ASSERT_TRUE(sim.command(afterOpen ? std::string("unbind on-open ") + c.attr : "unbind"));
            runInFreshProcess([&] {
                ASSERT_EQ(initWlcProto(), 0);
                LogCapture log;
                DescriptorLeakCheck leaks;
                EXPECT_EQ(c.call(), afterOpen ? c.goneAfterOpen : c.whileGone);
                std::vector<std::string> lines =
                    expandAll(afterOpen ? c.goneAfterOpenLines : c.whileGoneLines, sim.deviceDir());
                for (std::string &l : lines) {
                    size_t at = l.find("{psp}");
                    if (at != std::string::npos) l.replace(at, 5, sim.powerSupplyDir());
                }
                EXPECT_EQ(noticeLines(log.lines()), lines);
                // Bound again, the same call works without a new set-up.
                ASSERT_TRUE(sim.command("bind"));
                log.clear();
                EXPECT_EQ(c.call(), WLC_OK);
                EXPECT_EQ(noticeLines(log.lines()), std::vector<std::string>{});
            });
        }
    }
}

// The driver goes right after the request opened ATTR: the request ends at
// once with that attribute's failure, and the next request, after a bind,
// goes through.
TEST(WlcsimUnbind, PropRequestGoneAfterEachOpen) {
    const struct {
        const char *attr;
        WlcStatus status;
        std::vector<std::string> lines;
    } cases[] = {
        {"wpc_ready", WLC_ERR_IO, {"W/wlcproto: WPC not ready"}},
        {"rxdata", WLC_ERR_IO, {"E/wlcproto: Cannot open for write: {dev}/txdata"}},
        {"stream", WLC_ERR_IO, {"E/wlcproto: Cannot open for write: {dev}/txdata"}},
        {"txdata", WLC_ERR_IO, {"E/wlcproto: Failed to write {dev}/txdata, err 19: No such device"}},
        {"txlen", WLC_ERR_IO, {"E/wlcproto: Failed to write txlen: 5, ret=-1, errno=19"}},
        {"txdone",
         WLC_ERR_IO,
         {"E/wlcproto: Cannot read: {dev}/txdone", "E/wlcproto: Error waiting for txdone: 5"}},
        {"rxdone",
         WLC_ERR_IO,
         {"E/wlcproto: Cannot read: {dev}/rxdone", "E/wlcproto: Error waiting for rx packet: 5"}},
        {"rxlen", WLC_ERR_IO, {"E/wlcproto: Error reading rxlen"}},
    };
    SimHarness sim;
    START_SIM(sim);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attr);
        ASSERT_TRUE(sim.command("reset"));
        ASSERT_TRUE(sim.command(std::string("unbind on-open ") + c.attr));
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            LogCapture log;
            DescriptorLeakCheck leaks;
            size_t answerLength = 8;
            long long start = monotonicMs();
            EXPECT_EQ(propRequest(&answerLength, 5000), c.status);
            EXPECT_LT(monotonicMs() - start, 2500) << "no wait on a file that is gone";
            EXPECT_EQ(answerLength, 8u);
            EXPECT_EQ(noticeLines(log.lines()), expandAll(c.lines, sim.deviceDir()));
            ASSERT_TRUE(sim.command("bind"));
            EXPECT_EQ(propRequest(&answerLength), WLC_OK);
            EXPECT_EQ(answerLength, 2u);
        });
    }
}

TEST(WlcsimUnbind, RequestsWhileGone) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("unbind"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        DescriptorLeakCheck leaks;
        size_t answerLength = 8;
        uint8_t answer[8];
        const uint8_t payload[] = {0x01};
        EXPECT_EQ(propRequest(&answerLength), WLC_ERR_IO);
        EXPECT_EQ(sendBidiRequest(5, payload, 1, answer, &answerLength), WLC_ERR_IO);
        EXPECT_EQ(sendWpcAuthRequest(0x19, payload, 1, answer, &answerLength, 100), WLC_ERR_NOT_FOUND);
        const std::string rxdata = "E/wlcproto: Cannot open for read: " + sim.deviceDir() + "/rxdata";
        EXPECT_EQ(noticeLines(log.lines()), (std::vector<std::string>{rxdata, rxdata}));
    });
}

// Unbound while the library sleeps in its rxdone wait: nobody wakes it; at
// its time-out the kernel's last look finds the flag gone, so the wait ends
// as for a flag that cannot be read, without a channel reset. Bound again
// before the time-out, the reopened flag is a fresh driver's, which never
// rises: a second full wait and the channel reset follow.
TEST(WlcsimUnbind, UnboundDuringTheReceiveWait) {
    const struct {
        std::vector<std::string> commands;
        WlcStatus status;
        long long atLeastMs;
        std::vector<std::string> lines;
        int ccresets;
    } cases[] = {
        {{"delay rxdone 5000", "unbind on-poll rxdone"},
         WLC_ERR_IO,
         400,
         {"E/wlcproto: Cannot read: {dev}/rxdone", "E/wlcproto: Error waiting for rx packet: 5"},
         0},
        {{"delay rxdone 5000", "at 100ms unbind", "at 200ms bind"},
         WLC_ERR_TIMEOUT,
         800,
         {"I/wlcproto: Run ccreset done", "E/wlcproto: Error waiting for rx packet: 9"},
         1},
    };
    SimHarness sim;
    START_SIM(sim);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commands.back());
        ASSERT_TRUE(sim.command("reset"));
        for (const std::string &cmd : c.commands)
            ASSERT_TRUE(sim.command(cmd));
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            LogCapture log;
            DescriptorLeakCheck leaks;
            size_t answerLength = 8;
            long long start = monotonicMs();
            EXPECT_EQ(propRequest(&answerLength, 400), c.status);
            long long took = monotonicMs() - start;
            EXPECT_GE(took, c.atLeastMs - 10);
            EXPECT_LT(took, c.atLeastMs + 3000) << "a hang beyond the time-out";
            EXPECT_EQ(noticeLines(log.lines()), expandAll(c.lines, sim.deviceDir()));
            ASSERT_TRUE(sim.command("bind"));
            ASSERT_TRUE(sim.command("delay rxdone 10"));
            EXPECT_EQ(propRequest(&answerLength), WLC_OK) << "the next request, after a bind";
        });
        EXPECT_EQ(sim.state()["counters"]["ccresets"], c.ccresets);
    }
}

// The transmit wait is fixed (20 s on the authentication stream, the
// shortest), so this case takes that long.
TEST(WlcsimUnbind, UnboundDuringTheTransmitWait) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("delay txdone 60000"));
    ASSERT_TRUE(sim.command("unbind on-poll txdone"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        DescriptorLeakCheck leaks;
        uint8_t answer[8];
        size_t answerLength = sizeof answer;
        const uint8_t message[] = {0x01};
        long long start = monotonicMs();
        EXPECT_EQ(sendWpcAuthRequest(0x19, message, 1, answer, &answerLength, 100), WLC_ERR_IO);
        long long took = monotonicMs() - start;
        EXPECT_GE(took, 19990);
        EXPECT_LT(took, 23000);
        EXPECT_EQ(noticeLines(log.lines()), expandAll({"E/wlcproto: Cannot read: {dev}/txdone",
                                                       "E/wlcproto: Error waiting for txdone: 5"},
                                                      sim.deviceDir()));
    });
}

}  // namespace
}  // namespace wlctest
