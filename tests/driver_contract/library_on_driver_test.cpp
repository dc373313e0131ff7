// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The library's request, status and control paths through a real driver
// contract: the cases run on wlcsim in the plain suite and on the reference
// kernel module in scripts/run-kernel.sh (WLC_TEST_DRIVER=kernel), one copy
// of each, so both drivers are held to the same results and log lines.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "driver_backend.h"
#include "open_watch.h"
#include "support/byte_string.h"
#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/monotonic_time.h"
#include "wait_watch.h"
#include "wlcproto.h"

namespace wlctest {
namespace {

class LibraryOnDriver : public ::testing::Test {
protected:
    void SetUp() override {
        driver = makeDriverBackend();
        ASSERT_TRUE(driver->start()) << driver->name() << ": " << driver->error();
    }

    // @p line with "{dev}" replaced by the device directory.
    std::string expand(std::string line) const {
        std::string dev = driver->path("txdone");
        dev.resize(dev.size() - strlen("/txdone"));
        size_t at = line.find("{dev}");
        if (at != std::string::npos) line.replace(at, 5, dev);
        return line;
    }
    std::vector<std::string> expandAll(const std::vector<std::string> &lines) const {
        std::vector<std::string> out;
        for (const std::string &l : lines)
            out.push_back(expand(l));
        return out;
    }

    std::unique_ptr<DriverBackend> driver;
};

WlcStatus propRequest(std::string *answer, int32_t timeoutMs = 1000) {
    const uint8_t payload[] = {0x01, 0x02};
    uint8_t buffer[255] = {};
    size_t length = sizeof buffer;
    WlcStatus status = sendPropRequest(0x05, payload, sizeof payload, buffer, &length, timeoutMs);
    if (status == WLC_OK && answer != nullptr) answer->assign(reinterpret_cast<char *>(buffer), length);
    return status;
}

TEST_F(LibraryOnDriver, RequestsOfEveryKind) {
    ASSERT_TRUE(driver->replyAll("aabbcc"));
    ASSERT_TRUE(driver->authReply("30313233"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        std::string answer;
        ASSERT_EQ(propRequest(&answer), WLC_OK);
        EXPECT_EQ(answer, bytes({0xaa, 0xbb, 0xcc}));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "D/wlcproto: header: 0x25 0x02, crc: 0x9c",
                                   "D/wlcproto: data: 0x01 0x02",
                                   "D/wlcproto: Received 6 bytes: 25 ...",
                               }));

        uint8_t response[255] = {};
        size_t length = sizeof response;
        const uint8_t payload[] = {0x7e, 0x7f};
        ASSERT_EQ(sendBidiRequest(0x03, payload, sizeof payload, response, &length), WLC_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(response), length), bytes({0xaa, 0xbb, 0xcc}));

        length = sizeof response;
        const uint8_t message[] = {0xde, 0xad, 0xbe};
        ASSERT_EQ(sendWpcAuthRequest(0x19, message, sizeof message, response, &length, 1000), WLC_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(response), length), "0123");
    });
}

TEST_F(LibraryOnDriver, AnswerFaultsGiveTheirResults) {
    const struct {
        const char *fault;
        WlcStatus status;
    } cases[] = {
        {"bad_crc", WLC_ERR_CRC},
        {"wrong_seq", WLC_ERR_SEQUENCE},
        {"wpc_not_ready", WLC_ERR_IO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(driver->clear());
        ASSERT_TRUE(driver->fault(c.fault)) << driver->error();
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            EXPECT_EQ(propRequest(nullptr), c.status);
        });
    }
}

TEST_F(LibraryOnDriver, StatusAndControlCalls) {
    ASSERT_TRUE(driver->set("alignment", "(12,-5)"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        uint8_t type = 0;
        uint32_t serial = 0;
        ASSERT_EQ(isDevicePresent(&type, &serial), WLC_OK);
        EXPECT_EQ(serial, 0x12345678u);
        EXPECT_EQ(type, 0x12u);
        uint32_t ptmc = 0;
        ASSERT_EQ(getPTMC(&ptmc), WLC_OK);
        EXPECT_EQ(ptmc, 0x1234u);
        uint8_t state = 0;
        int8_t percentage = 0;
        int32_t x = 0, y = 0;
        ASSERT_EQ(getWLCAlignment(&state, &percentage, &x, &y), WLC_OK);
        EXPECT_EQ(state, ALIGNMENT_STATE_OK);
        EXPECT_EQ(x, 12);
        EXPECT_EQ(y, -5);
        const int32_t info[] = {13, 1, 15, 10, 0};
        for (WlcInfoId id = WLC_INFO_QISPEC; id <= WLC_INFO_TXLIMITREASON; ++id) {
            int32_t value = -1;
            EXPECT_EQ(getWlcInfo(id, &value), WLC_OK) << id;
            EXPECT_EQ(value, info[id]) << id;
        }
        int32_t fan = -1;
        ASSERT_EQ(getFanLevelHint(&fan), WLC_OK);
        EXPECT_EQ(fan, 2);

        EXPECT_EQ(setQiId(4660), WLC_OK);
        EXPECT_EQ(setFeature(0x10, 0xabc), WLC_OK);
        EXPECT_EQ(setFeature(0x11, 0x1), WLC_OK);
        EXPECT_EQ(setFeature(0x10, 0xdef), WLC_OK);
        uint64_t feature = 0;
        ASSERT_EQ(getFeature(0x10, &feature), WLC_OK);
        EXPECT_EQ(feature, 0xdefu);
        ASSERT_EQ(getFeature(0x11, &feature), WLC_OK);
        EXPECT_EQ(feature, 0x1u);
        FwUpdateData data;
        memset(&data, 0, sizeof data);
        EXPECT_EQ(uploadFwUpdateData(&data, 0), WLC_OK);
        EXPECT_EQ(uploadFwUpdateData(&data, WLC_FWUPDATE_LONG), WLC_OK);
        EXPECT_EQ(setAuthStart(), WLC_OK);
    });
    ASSERT_TRUE(driver->fault("authstart_busy"));
    ASSERT_TRUE(driver->set("serial_number", "(null)"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        EXPECT_EQ(setAuthStart(), WLC_ERR_BUSY);
        uint8_t type = 0;
        uint32_t serial = 0;
        EXPECT_EQ(isDevicePresent(&type, &serial), WLC_ERR_IO);
        EXPECT_EQ(setFeature(0x10, 0x1), WLC_ERR_IO) << "no charger present";
    });
}

// No answer: the receive wait runs out, the library asks for a channel
// reset, and the driver takes it: the next request goes through.
TEST_F(LibraryOnDriver, TimeOutResetsTheChannel) {
    ASSERT_TRUE(driver->fault("rxdone_never"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        long long start = monotonicMs();
        EXPECT_EQ(propRequest(nullptr, 300), WLC_ERR_TIMEOUT);
        EXPECT_GE(monotonicMs() - start, 300);
        EXPECT_EQ(noticeLines(log.lines()),
                  (std::vector<std::string>{"I/wlcproto: Run ccreset done",
                                            "E/wlcproto: Error waiting for rx packet: 9"}));
    });
    EXPECT_EQ(driver->ccresets(), 1);
    ASSERT_TRUE(driver->clear());
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        std::string answer;
        EXPECT_EQ(propRequest(&answer), WLC_OK);
        EXPECT_EQ(answer, bytes({0x01, 0x02}));
    });
}

// A send still going out: the driver refuses the next length with EBUSY.
TEST_F(LibraryOnDriver, BusyWhileASendIsGoingOut) {
    ASSERT_TRUE(driver->delayTxdone(5000));
    {
        int fd = ::open(driver->path("txdata").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string request = bytes({0x25, 0x00, 0x00});
        ASSERT_EQ(::write(fd, request.data(), request.size()), 3);
        ::close(fd);
        fd = ::open(driver->path("txlen").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "3", 1), 1);
        ::close(fd);
    }
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        EXPECT_EQ(propRequest(nullptr), WLC_ERR_BUSY);
        EXPECT_EQ(noticeLines(log.lines()),
                  std::vector<std::string>{"E/wlcproto: Failed to write txlen: 5, ret=-1, errno=16"});
    });
}

// Requests start at least 250 ms after the previous answer was read.
TEST_F(LibraryOnDriver, PacingGapBetweenRequests) {
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        ASSERT_EQ(propRequest(nullptr), WLC_OK);
        long long afterFirst = monotonicMs();
        ASSERT_EQ(propRequest(nullptr), WLC_OK);
        EXPECT_GE(monotonicMs() - afterFirst, 250);
    });
}

// Unbound before a call: every attribute is gone (ENOENT). Bound again: the
// calls work with the start values.
TEST_F(LibraryOnDriver, UnboundThenBoundAgain) {
    ASSERT_TRUE(driver->unbind()) << driver->error();
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        EXPECT_EQ(propRequest(nullptr), WLC_ERR_IO);
        uint32_t ptmc = 0;
        EXPECT_EQ(getPTMC(&ptmc), WLC_ERR_IO);
        EXPECT_EQ(noticeLines(log.lines()),
                  expandAll({"E/wlcproto: Cannot open for read: {dev}/rxdata",
                             "E/wlcproto: Failed to open {dev}/ptmc_id, err 2: No such file or directory"}));
    });
    ASSERT_TRUE(driver->bind()) << driver->error();
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        std::string answer;
        EXPECT_EQ(propRequest(&answer), WLC_OK);
        uint32_t ptmc = 0;
        EXPECT_EQ(getPTMC(&ptmc), WLC_OK);
        EXPECT_EQ(ptmc, 0x1234u);
    });
}

// Unbound right after a call opened an attribute: its read or write on the
// open descriptor fails (ENODEV) and the call ends with that attribute's
// failure, at once; bound again, the next call goes through.
TEST_F(LibraryOnDriver, UnboundRightAfterEachOpen) {
#ifdef WLC_UNDER_USER_EMULATION
    GTEST_SKIP() << "under qemu-user, ptrace sees the emulator, not this test";
#endif
    const struct {
        const char *name;
        const char *attr;
        std::function<WlcStatus()> call;
        WlcStatus status;
        std::vector<std::string> lines;
    } cases[] = {
        {"request",
         "wpc_ready",
         [] { return propRequest(nullptr, 5000); },
         WLC_ERR_IO,
         {"W/wlcproto: WPC not ready"}},
        {"request",
         "rxdata",
         [] { return propRequest(nullptr, 5000); },
         WLC_ERR_IO,
         {"E/wlcproto: Cannot open for write: {dev}/txdata"}},
        {"request",
         "txdata",
         [] { return propRequest(nullptr, 5000); },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write {dev}/txdata, err 19: No such device"}},
        {"request",
         "txlen",
         [] { return propRequest(nullptr, 5000); },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write txlen: 5, ret=-1, errno=19"}},
        {"request",
         "txdone",
         [] { return propRequest(nullptr, 5000); },
         WLC_ERR_IO,
         {"E/wlcproto: Cannot read: {dev}/txdone", "E/wlcproto: Error waiting for txdone: 5"}},
        {"request",
         "rxdone",
         [] { return propRequest(nullptr, 5000); },
         WLC_ERR_IO,
         {"E/wlcproto: Cannot read: {dev}/rxdone", "E/wlcproto: Error waiting for rx packet: 5"}},
        {"request",
         "rxlen",
         [] { return propRequest(nullptr, 5000); },
         WLC_ERR_IO,
         {"E/wlcproto: Error reading rxlen"}},
        {"getPTMC",
         "ptmc_id",
         [] {
             uint32_t ptmc;
             return getPTMC(&ptmc);
         },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to get ptmc {dev}/ptmc_id, err 19: No such device"}},
        {"setQiId",
         "qiid",
         [] { return setQiId(7); },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write {dev}/qiid, err 19: No such device"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " unbound after the open of " + c.attr);
        ASSERT_TRUE(driver->start()) << driver->error();
        bool unbound = false;
        runWithActionAfterOpen(
            driver->path(c.attr),
            [&] {
                ASSERT_EQ(initWlcProto(), 0);
                LogCapture log;
                long long start = monotonicMs();
                EXPECT_EQ(c.call(), c.status);
                EXPECT_LT(monotonicMs() - start, 2500) << "no wait on a file that is gone";
                EXPECT_EQ(noticeLines(log.lines()), expandAll(c.lines));
            },
            [&] { unbound = driver->unbind(); });
        ASSERT_TRUE(unbound) << driver->error();
        ASSERT_TRUE(driver->bind()) << driver->error();
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            EXPECT_EQ(c.call(), WLC_OK) << "after a bind";
        });
    }
}

// Unbound while the library sleeps on a done flag: the wait is not woken,
// it ends at its time-out, the flag's reopen fails (ENOENT) and the call
// ends as for a flag that cannot be read, with no channel reset. The
// transmit wait is fixed (20 s on the authentication stream), so that case
// takes that long.
TEST_F(LibraryOnDriver, UnboundDuringEachWait) {
#ifdef WLC_UNDER_USER_EMULATION
    GTEST_SKIP() << "under qemu-user, /proc/self/task/TID/syscall sees the emulator, not this test";
#endif
    const struct {
        const char *flag;
        bool auth;
        long long atLeastMs;
        std::vector<std::string> lines;
    } cases[] = {
        {"rxdone",
         false,
         400,
         {"E/wlcproto: Cannot read: {dev}/rxdone", "E/wlcproto: Error waiting for rx packet: 5"}},
        {"txdone",
         true,
         20000,
         {"E/wlcproto: Cannot read: {dev}/txdone", "E/wlcproto: Error waiting for txdone: 5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        ASSERT_TRUE(driver->start()) << driver->error();
        ASSERT_TRUE(std::string(c.flag) == "rxdone" ? driver->delayRxdone(60000)
                                                    : driver->delayTxdone(60000));
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            LogCapture log;
            const pid_t caller = currentThreadId();
            bool unbound = false;
            std::thread unbinder([&] {
                if (waitUntilPolling(caller, driver->path(c.flag))) unbound = driver->unbind();
            });
            uint8_t answer[255];
            size_t length = sizeof answer;
            const uint8_t message[] = {0x01};
            long long start = monotonicMs();
            WlcStatus status = c.auth ? sendWpcAuthRequest(0x19, message, 1, answer, &length, 400)
                                      : sendPropRequest(0x05, message, 1, answer, &length, 400);
            long long took = monotonicMs() - start;
            unbinder.join();
            ASSERT_TRUE(unbound) << "the call was not seen waiting on " << c.flag;
            EXPECT_EQ(status, WLC_ERR_IO);
            EXPECT_GE(took, c.atLeastMs - 10);
            EXPECT_LT(took, c.atLeastMs + 5000) << "a hang beyond the time-out";
            EXPECT_EQ(noticeLines(log.lines()), expandAll(c.lines));
        });
        EXPECT_EQ(driver->ccresets(), 0) << "no reset: the reopen failed";
        ASSERT_TRUE(driver->bind()) << driver->error();
    }
}

}  // namespace
}  // namespace wlctest
