// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Status reads and control writes against the simulated attributes: values
// as the driver shows them, what each write stores, and refusals.
#include <gtest/gtest.h>

#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/sim_test_util.h"
#include "wlcproto.h"

namespace wlctest {
namespace {

class SimStatus : public ::testing::Test {
protected:
    void SetUp() override { START_SIM(sim); }
    SimHarness sim;
};

TEST_F(SimStatus, IdentityOfAFreshSimulator) {
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        uint8_t type = 0;
        uint32_t value = 0, ptmc = 0;
        ASSERT_EQ(isDevicePresent(&type, &value), WLC_OK);
        EXPECT_EQ(type, 0x12);
        EXPECT_EQ(value, 0x12345678u);
        ASSERT_EQ(getPTMC(&ptmc), WLC_OK);
        EXPECT_EQ(ptmc, 0x1234u);
        // Values are logged when they change, not on every read.
        ASSERT_EQ(isDevicePresent(&type, &value), WLC_OK);
        ASSERT_TRUE(sim.command("set serial_number 87654321"));
        ASSERT_EQ(isDevicePresent(&type, &value), WLC_OK);
        EXPECT_EQ(value, 0x87654321u);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "D/wlcproto: val=12345678 type=12 serial=12345678",
                                   "D/wlcproto: ptmc=0x1234",
                                   "D/wlcproto: val=87654321 type=87 serial=87654321",
                               }));
    });
}

TEST_F(SimStatus, AbsentOrInvalidSerial) {
    struct Case {
        const char *command;
        std::string line;
    } cases[] = {
        {"set serial_number (null)", "E/wlcproto: Serial is null"},
        {"setraw serial_number", "E/wlcproto: Failed to get serial {path}, err 0: Success"},
        {"setraw serial_number 00", "E/wlcproto: Serial is invalid"},
        {"fault missing serial_number",
         "E/wlcproto: Failed to open {path}, err 2: No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(sim.command("reset"));
        ASSERT_TRUE(sim.command(c.command));
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            LogCapture log;
            uint8_t type = 0xaa;
            uint32_t value = 0xaa;
            EXPECT_EQ(isDevicePresent(&type, &value), WLC_ERR_IO);
            EXPECT_EQ(type, 0xaa);
            std::string line = c.line;
            size_t at = line.find("{path}");
            if (at != std::string::npos) line.replace(at, 6, sim.path("serial_number"));
            EXPECT_EQ(log.lines(), std::vector<std::string>{line});
        });
    }
}

TEST_F(SimStatus, AlignmentFollowsTheDriversTextAtRunTime) {
    struct Case {
        const char *text;
        WlcStatus status;
        uint8_t state;
        int8_t percentage;
        int32_t x, y;
    } cases[] = {
        {"OK", WLC_OK, ALIGNMENT_STATE_OK, -1, -1, -1},
        {"...", WLC_OK, ALIGNMENT_STATE_DOTS, -1, -1, -1},
        {"M2C", WLC_OK, ALIGNMENT_STATE_M2C, -1, -1, -1},
        {"75", WLC_OK, ALIGNMENT_STATE_OK, 75, -1, -1},
        {"(12,-5)", WLC_OK, ALIGNMENT_STATE_OK, -1, 12, -5},
        {"(12;5)", WLC_ERR_INVALID, ALIGNMENT_STATE_NONE, -1, -1, -1},
        {"-1", WLC_ERR_NOT_FOUND, ALIGNMENT_STATE_NONE, -1, -1, -1},
    };
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            ASSERT_TRUE(sim.command(std::string("set alignment ") + c.text));
            uint8_t state;
            int8_t percentage;
            int32_t x, y;
            EXPECT_EQ(getWLCAlignment(&state, &percentage, &x, &y), c.status);
            EXPECT_EQ(state, c.state);
            EXPECT_EQ(percentage, c.percentage);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
        ASSERT_TRUE(sim.command("fault missing alignment"));
        uint8_t state;
        int8_t percentage;
        int32_t x, y;
        EXPECT_EQ(getWLCAlignment(&state, &percentage, &x, &y), WLC_ERR_INVALID);
    });
}

TEST_F(SimStatus, ControlWritesStoreExactlyTheirText) {
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        DescriptorLeakCheck leaks;
        EXPECT_EQ(setQiId(4660), WLC_OK);
        EXPECT_EQ(setFeature(0x10, 0x1), WLC_OK);
        EXPECT_EQ(setFeature(0xabc, 0xffffffffffffffffull), WLC_OK);
        FwUpdateData fw = {{1, 2, 3, 4, 5, 255}, {100, -2, 7, 8, 9, 10}};
        EXPECT_EQ(uploadFwUpdateData(&fw, 0), WLC_OK);
        EXPECT_EQ(sim.read("fwupdate_data"), "1 2 3 4 5 255 100 -2");
        EXPECT_EQ(uploadFwUpdateData(&fw, WLC_FWUPDATE_LONG), WLC_OK);
        uint64_t value = 0;
        EXPECT_EQ(getFeature(0x10, &value), WLC_OK);
        EXPECT_EQ(value, 1u);
        EXPECT_EQ(getFeature(0x11, &value), WLC_OK);
        EXPECT_EQ(value, 0u);
    });
    EXPECT_EQ(sim.read("qiid"), "4660");
    EXPECT_EQ(sim.read("features"), "10:1\nabc:ffffffffffffffff\n");
    EXPECT_EQ(sim.read("fwupdate_data"), "1 2 3 4 5 255 100 -2 7 8 9 10");
    std::vector<std::string> featureWrites;
    for (const wlcsim::TraceEvent &e : sim.traceEvents("write", "features"))
        featureWrites.push_back(e.data);
    EXPECT_EQ(featureWrites, (std::vector<std::string>{"10:1", "abc:ffffffffffffffff"}));
}

TEST_F(SimStatus, RefusedControlWritesAreReported) {
    struct Case {
        const char *attr;
        std::function<WlcStatus()> call;
    } cases[] = {
        {"qiid", [] { return setQiId(7); }},
        {"features", [] { return setFeature(1, 2); }},
        {"fwupdate_data",
         [] {
             FwUpdateData fw = {};
             return uploadFwUpdateData(&fw, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr);
        ASSERT_TRUE(sim.command("reset"));
        ASSERT_TRUE(sim.command(std::string("fault refuse ") + c.attr + " EINVAL"));
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            LogCapture log;
            EXPECT_EQ(c.call(), WLC_ERR_IO);
            EXPECT_EQ(noticeLines(log.lines()),
                      std::vector<std::string>{"E/wlcproto: Failed to write " + sim.path(c.attr) +
                                               ", err 22: Invalid argument"});
        });
        EXPECT_EQ(sim.read(c.attr), "");
    }
}

TEST_F(SimStatus, FeaturesNeedTheAttributeAndAPresentCharger) {
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        ASSERT_TRUE(sim.command("set serial_number (null)"));
        EXPECT_EQ(setFeature(1, 1), WLC_ERR_IO);
        ASSERT_TRUE(sim.command("fault missing features"));
        EXPECT_EQ(setFeature(1, 1), WLC_ERR_NOT_FOUND);
        uint64_t value = 9;
        EXPECT_EQ(getFeature(1, &value), WLC_ERR_NOT_FOUND);
        EXPECT_EQ(value, 9u);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "E/wlcproto: Serial is null",
                                   "E/wlcproto: Cannot find " + sim.path("features"),
                               }));
    });
    EXPECT_EQ(sim.read("features"), "");
}

TEST_F(SimStatus, InfoValuesAndFanLevel) {
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        const int32_t expected[] = {13, 1, 15, 10, 0};
        for (WlcInfoId i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            int32_t value = -99;
            EXPECT_EQ(getWlcInfo(i, &value), WLC_OK);
            EXPECT_EQ(value, expected[i]);
        }
        int32_t value = -99;
        EXPECT_EQ(getWlcInfo(5, &value), WLC_ERR_NOT_SUPPORTED);
        ASSERT_TRUE(sim.command("set maxpower -20"));
        EXPECT_EQ(getWlcInfo(WLC_INFO_MAXPOWER, &value), WLC_OK);
        EXPECT_EQ(value, -20);
        ASSERT_TRUE(sim.command("set negopower abc"));
        EXPECT_EQ(getWlcInfo(WLC_INFO_NEGOPOWER, &value), WLC_ERR_INVALID);
        ASSERT_TRUE(sim.command("fault missing qispec"));
        EXPECT_EQ(getWlcInfo(WLC_INFO_QISPEC, &value), WLC_ERR_NOT_SUPPORTED);

        int32_t level = -99;
        EXPECT_EQ(getFanLevelHint(&level), WLC_OK);
        EXPECT_EQ(level, 2) << "the device directory's fan_level";
    });

    // Without fan_level in the device directory, set-up takes the battery's.
    ASSERT_TRUE(sim.command("reset"));
    ASSERT_TRUE(sim.command("fault missing fan_level"));
    size_t mark = sim.traceMark();
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        int32_t level = -99;
        EXPECT_EQ(getFanLevelHint(&level), WLC_OK);
        EXPECT_EQ(level, 1);
        ASSERT_TRUE(sim.command("fault missing battery/fan_level"));
        EXPECT_EQ(getFanLevelHint(&level), WLC_ERR_NOT_FOUND);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"D/wlcproto: get fan level: 1"});
    });
    EXPECT_EQ(sim.traceEvents("read", "fan_level", mark).size(), 0u);
    EXPECT_EQ(sim.traceEvents("read", "battery/fan_level", mark).size(), 1u);
}

}  // namespace
}  // namespace wlctest
