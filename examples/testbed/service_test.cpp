// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// A charging service's own test, written against the installed library and
// its simulator test bed: set the pad's answer, send a request as the
// service would, then check the answer and what the driver saw.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "wlcproto.h"
#include "wlcsim/testbed.h"

namespace {

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!wlcsim::Testbed::fuseAvailable()) GTEST_SKIP() << "no /dev/fuse here";
        sim_.start();
        ASSERT_TRUE(sim_.running()) << sim_.error();
        // The library reads the three directories once, at set-up.
        ASSERT_EQ(initWlcProto(), 0);
    }

    wlcsim::Testbed sim_{wlcsim::Testbed::Deferred{}};
};

TEST_F(ServiceTest, PadAnswerReachesTheService) {
    sim_.reply(5, {0xaa, 0xbb, 0xcc});

    const uint8_t request[] = {0x01, 0x02};
    uint8_t answer[WLC_BUFFER_SIZE] = {};
    size_t answerLength = sizeof answer;
    ASSERT_EQ(sendPropRequest(5, request, sizeof request, answer, &answerLength, 1000), WLC_OK);
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + answerLength), (std::vector<uint8_t>{0xaa, 0xbb, 0xcc}));

    // The driver got one framed transmission of type 5 carrying the request.
    std::vector<wlcsim::TraceEvent> sent = sim_.events("tx");
    ASSERT_EQ(sent.size(), 1u);
    std::vector<uint8_t> frame = sent[0].bytes();
    ASSERT_EQ(frame.size(), 5u);
    EXPECT_EQ(frame[0] & 0x1f, 5);
    EXPECT_EQ(frame[2], 0x01);
    EXPECT_EQ(frame[3], 0x02);
    EXPECT_EQ(sim_.state().counters.at("answers"), 1);
}

TEST_F(ServiceTest, RequestThatTimesOutResetsTheChannel) {
    sim_.fault(wlcsim::Fault::RxdoneNever);

    uint8_t answer[WLC_BUFFER_SIZE] = {};
    size_t answerLength = sizeof answer;
    EXPECT_EQ(sendPropRequest(5, nullptr, 0, answer, &answerLength, 100), WLC_ERR_TIMEOUT);
    EXPECT_EQ(sim_.state().counters.at("ccresets"), 1);
}

}  // namespace
