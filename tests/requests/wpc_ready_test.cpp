// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "requests/wpc_ready.h"

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/library_test.h"

namespace {

using Lines = std::vector<std::string>;
using wlctest::DriverDir;
using wlctest::LogCapture;

struct ReadyCase {
    const char *name;
    std::function<void(const DriverDir &)> prepare;
    WlcStatus status;
};

std::function<void(const DriverDir &)> reads(const std::string &content) {
    return [content](const DriverDir &d) { d.write("wpc_ready", content); };
}

class WpcReadyTest : public wlctest::LibraryTest {};

// Only the first character counts, and only '1' and 'Y' mean ready; a flag
// that cannot be opened at all (older drivers have none) lets requests go.
TEST_F(WpcReadyTest, FirstCharacterDecides) {
    const ReadyCase cases[] = {
        {"1", reads("1"), WLC_OK},
        {"Y", reads("Y"), WLC_OK},
        {"1 and a line end", reads("1\n"), WLC_OK},
        {"Yes", reads("Yes\n"), WLC_OK},
        {"10", reads("10"), WLC_OK},
        {"0", reads("0\n"), WLC_ERR_IO},
        {"empty", reads(""), WLC_ERR_IO},
        {"lowercase y", reads("y"), WLC_ERR_IO},
        {"N", reads("N\n"), WLC_ERR_IO},
        {"leading blank", reads(" 1"), WLC_ERR_IO},
        {"opens but reads nothing", [](const DriverDir &d) { d.makeUnopenable("wpc_ready"); }, WLC_ERR_IO},
        {"absent", [](const DriverDir &) {}, WLC_OK},
        {"cannot be opened",
         [](const DriverDir &d) {
             ASSERT_EQ(symlink(d.path("wpc_ready").c_str(), d.path("wpc_ready").c_str()), 0);
         },
         WLC_OK},
    };
    for (const ReadyCase &c : cases) {
        SCOPED_TRACE(c.name);
        driver.remove("wpc_ready");
        c.prepare(driver);
        LogCapture log;
        EXPECT_EQ(wlc::checkWpcReady(), c.status);
        EXPECT_EQ(log.lines(), c.status == WLC_OK ? Lines{} : Lines{"W/wlcproto: WPC not ready"});
    }
}

}  // namespace
