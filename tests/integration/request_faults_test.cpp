// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Each fault the driver or the pad can show, injected through the
// simulator: the status each request kind returns, the exact lines it logs
// at info priority and above, and what reached the driver.
#include <gtest/gtest.h>

#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/sim_test_util.h"
#include "wlcproto.h"

namespace wlctest {
namespace {

// A row with this value in a status column is skipped by runFrameFaults before any command reaches
// the simulator. The rxdone_never rows use it for the bidi request, which takes no time-out
// argument and so cannot be made to end early.
constexpr int kNotRun = -1;

// One row of the fault table. The commands are sent in order after a reset, and runFrameFaults
// looks at the first one to recognise the wpc_not_ready row, so that command must stay at the
// front of its list.
struct FaultCase {
    std::vector<std::string> commands;
    // A plain number here is the pad's own error code handed on as the status: error_frame 12
    // gives 12 and is logged in hex as 0c. Code 0 gives WLC_ERR_INVALID instead.
    WlcStatus prop;  // sendPropRequest's result
    WlcStatus bidi;  // sendBidiRequest's result, kNotRun where its fixed 30 s waits would run out
    // Compared as a whole, so order and count matter as well as text. Lengths in the lines follow
    // from the 5-byte answer frame: rxlen_excess 1 announces 5 + 1 = 6 bytes, hence "expected 6,
    // got 5".
    std::vector<std::string> lines;  // "{dev}" stands for the device directory
    // Whether a write to txlen shows in the trace, even one the driver refused: the "refuse txlen"
    // rows hold true. A refused txdata gives false, because txdata is written first and its
    // failure ends the request.
    bool txlenWritten;
};

// Replaces the first "{dev}" only, 5 being the length of that marker; a line without it comes back
// unchanged.
std::string expand(std::string line, const std::string &dev) {
    size_t at = line.find("{dev}");
    if (at != std::string::npos) line.replace(at, 5, dev);
    return line;
}

// The request: type 5, payload 01 02, so the answer frame (echo) is 5 bytes
// and the library expects sequence number 1.
const FaultCase kFrameFaults[] = {
    {{"fault refuse txlen EBUSY"},
     WLC_ERR_BUSY,
     WLC_ERR_BUSY,
     {"E/wlcproto: Failed to write txlen: 5, ret=-1, errno=16"},
     true},
    {{"fault refuse txlen EOPNOTSUPP"},
     WLC_ERR_NOT_SUPPORTED,
     WLC_ERR_NOT_SUPPORTED,
     {"E/wlcproto: Failed to write txlen: 5, ret=-1, errno=95"},
     true},
    {{"fault refuse txlen EIO"},
     WLC_ERR_IO,
     WLC_ERR_IO,
     {"E/wlcproto: Failed to write txlen: 5, ret=-1, errno=5"},
     true},
    {{"fault refuse txdata EIO"},
     WLC_ERR_IO,
     WLC_ERR_IO,
     {"E/wlcproto: Failed to write {dev}/txdata, err 5: Input/output error"},
     false},
    {{"fault refuse txdata EBUSY"},
     WLC_ERR_BUSY,
     WLC_ERR_BUSY,
     {"E/wlcproto: Failed to write {dev}/txdata, err 16: Device or resource busy"},
     false},
    {{"fault bad_crc"}, WLC_ERR_CRC, WLC_ERR_CRC, {"E/wlcproto: CRC Error"}, true},
    {{"fault wrong_seq"},
     WLC_ERR_SEQUENCE,
     WLC_ERR_SEQUENCE,
     {"E/wlcproto: Received out of sequence 2, expecting 1"},
     true},
    {{"fault wrong_seq", "fault bad_length"},
     WLC_ERR_SEQUENCE,
     WLC_ERR_SEQUENCE,
     {"E/wlcproto: Received out of sequence 2, expecting 1"},
     true},
    {{"fault bad_length"}, WLC_ERR_INVALID, WLC_ERR_INVALID, {"E/wlcproto: datalen incorrect 03 > 02"}, true},
    {{"fault trailing_bytes 2"}, WLC_OK, WLC_OK, {}, true},
    {{"fault error_frame 5"}, 5, 5, {"E/wlcproto: Received error 05"}, true},
    {{"fault error_frame 12"}, 12, 12, {"E/wlcproto: Received error 0c"}, true},
    {{"fault error_frame 0"}, WLC_ERR_INVALID, WLC_ERR_INVALID, {"E/wlcproto: Received error 00"}, true},
    {{"fault rxlen_excess 1"},
     WLC_ERR_IO,
     WLC_ERR_IO,
     {"E/wlcproto: Failed to read data, expected 6, got 5"},
     true},
    {{"fault rxlen_nodigits"},
     WLC_ERR_INVALID,
     WLC_ERR_INVALID,
     {"E/wlcproto: Error parsing rxlen: 0"},
     true},
    {{"fault wpc_not_ready"}, WLC_ERR_IO, WLC_OK, {"W/wlcproto: WPC not ready"}, false},
    {{"fault rxdone_never"},
     WLC_ERR_TIMEOUT,
     kNotRun,
     {"I/wlcproto: Run ccreset done", "E/wlcproto: Error waiting for rx packet: 9"},
     true},
    {{"fault rxdone_never", "fault missing ccreset"},
     WLC_ERR_TIMEOUT,
     kNotRun,
     {"E/wlcproto: Cannot open ccreset path: {dev}/ccreset", "E/wlcproto: Error waiting for rx packet: 9"},
     true},
    {{"fault missing rxdata"},
     WLC_ERR_IO,
     WLC_ERR_IO,
     {"E/wlcproto: Cannot open for read: {dev}/rxdata"},
     false},
    {{"fault missing txdone"},
     WLC_ERR_IO,
     WLC_ERR_IO,
     {"E/wlcproto: Cannot read: {dev}/txdone", "E/wlcproto: Error waiting for txdone: 5"},
     true},
    {{"fault missing stream"}, WLC_OK, WLC_OK, {}, true},
    {{"fault missing wpc_ready"}, WLC_OK, WLC_OK, {}, true},
};

// Runs the rows one after another on a single simulator, each request in a process of its own. The
// library numbers its frames per process, so the fresh start is what makes every row expect
// sequence number 1, as the out-of-sequence lines in the table say.
void runFrameFaults(SimHarness &sim, bool bidi) {
    for (const FaultCase &c : kFrameFaults) {
        WlcStatus expected = bidi ? c.bidi : c.prop;
        if (expected == kNotRun) continue;
        std::string name;
        for (const std::string &cmd : c.commands)
            name += cmd + "; ";
        SCOPED_TRACE(name);
        // Drops the faults of the previous row, which would otherwise add to this one's.
        ASSERT_TRUE(sim.command("reset"));
        for (const std::string &cmd : c.commands)
            ASSERT_TRUE(sim.command(cmd));
        // Taken after the fault commands and before the request, so the txlen check below sees
        // this row's writes alone.
        size_t mark = sim.traceMark();
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            // Capture starts after the set-up, so lines logged by initWlcProto do not count
            // against the table.
            LogCapture log;
            DescriptorLeakCheck leaks;
            // The echoed payload starts with 0x01, so 0xee in the first byte still being there
            // shows that nothing was copied.
            uint8_t response[16] = {0xee};
            size_t responseLength = sizeof response;
            const uint8_t payload[] = {0x01, 0x02};
            // Only the proprietary request takes a time-out; 100 ms keeps its rxdone_never rows
            // short.
            WlcStatus status = bidi ? sendBidiRequest(0x05, payload, 2, response, &responseLength)
                                    : sendPropRequest(0x05, payload, 2, response, &responseLength, 100);
            EXPECT_EQ(status, expected);
            std::vector<std::string> lines;
            for (const std::string &l : c.lines)
                lines.push_back(expand(l, sim.deviceDir()));
            // The bidi request does not look at wpc_ready, so it succeeds under this fault and the
            // table's warning is not logged.
            if (bidi && c.commands[0] == "fault wpc_not_ready") lines.clear();
            EXPECT_EQ(noticeLines(log.lines()), lines);
            if (status == WLC_OK) {
                // The two payload bytes without header or checksum; trailing bytes after the frame
                // are not counted either.
                EXPECT_EQ(responseLength, 2u);
                EXPECT_EQ(response[0], 0x01);
            } else {
                EXPECT_EQ(responseLength, sizeof response) << "unchanged on failure";
                EXPECT_EQ(response[0], 0xee) << "nothing copied on failure";
            }
        });
        bool txlenWritten = !sim.traceEvents("write", "txlen", mark).empty();
        // The table's false for wpc_not_ready holds for the proprietary request. The bidi request
        // goes through under that fault and does write txlen.
        EXPECT_EQ(txlenWritten, c.txlenWritten || (bidi && c.commands[0] == "fault wpc_not_ready"));
    }
}

// Every frame fault, once with each framed request kind.
struct FramedKind {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *id;
    bool bidi;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FramedKind. Without it the parameter would be printed as raw bytes, including a pointer value
// that can change between runs.
void PrintTo(const FramedKind &kind, std::ostream *out) { *out << kind.id; }

class SimFrameFaults : public ::testing::TestWithParam<FramedKind> {};

TEST_P(SimFrameFaults, StatusLinesAndTxlenAsTheTableSays) {
    SimHarness sim;
    START_SIM(sim);
    runFrameFaults(sim, GetParam().bidi);
}

INSTANTIATE_TEST_SUITE_P(, SimFrameFaults,
                         ::testing::Values(FramedKind{"PropRequest", false}, FramedKind{"BidiRequest", true}),
                         [](const ::testing::TestParamInfo<FramedKind> &info) { return info.param.id; });

// The simulator echoes the three message bytes raw, with no header or checksum around them.
// Capacity 3 therefore just fits and 2 is refused, and rxlen_excess 2 announces 3 + 2 = 5 bytes
// where 3 can be read.
TEST(SimRequestFaults, AuthRequest) {
    struct Case {
        std::vector<std::string> commands;
        // Passed in as the response length. The buffer behind it is 8 bytes, so no row may ask for
        // more.
        size_t capacity;
        WlcStatus status;
        std::vector<std::string> lines;
    } cases[] = {
        {{}, 3, WLC_OK, {}},
        {{}, 2, WLC_ERR_INVALID, {"E/wlcproto: Rxlen too large: 03 len=02"}},
        {{"fault missing authtype"}, 8, WLC_ERR_NOT_FOUND, {}},
        {{"fault refuse authtype EIO"},
         8,
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write {dev}/authtype, err 5: Input/output error"}},
        {{"fault refuse txlen EBUSY"},
         8,
         WLC_ERR_BUSY,
         {"E/wlcproto: Failed to write txlen: 3, ret=-1, errno=16"}},
        {{"fault rxlen_excess 2"}, 8, WLC_ERR_IO, {"E/wlcproto: Failed to read data, expected 5, got 3"}},
        {{"fault rxdone_never"},
         8,
         WLC_ERR_TIMEOUT,
         {"I/wlcproto: Run ccreset done", "E/wlcproto: Error waiting for rx packet: 9"}},
        {{"fault wpc_not_ready"}, 8, WLC_ERR_IO, {"W/wlcproto: WPC not ready"}},
        // Frame faults do not touch raw answers.
        {{"fault bad_crc", "fault wrong_seq"}, 8, WLC_OK, {}},
    };
    SimHarness sim;
    START_SIM(sim);
    for (const Case &c : cases) {
        std::string name = std::to_string(c.capacity) + ": ";
        for (const std::string &cmd : c.commands)
            name += cmd + "; ";
        SCOPED_TRACE(name);
        ASSERT_TRUE(sim.command("reset"));
        for (const std::string &cmd : c.commands)
            ASSERT_TRUE(sim.command(cmd));
        size_t mark = sim.traceMark();
        runInFreshProcess([&] {
            ASSERT_EQ(initWlcProto(), 0);
            LogCapture log;
            DescriptorLeakCheck leaks;
            uint8_t response[8] = {0xee};
            size_t responseLength = c.capacity;
            const uint8_t message[] = {0xa1, 0xa2, 0xa3};
            EXPECT_EQ(sendWpcAuthRequest(0x1b, message, 3, response, &responseLength, 100), c.status);
            std::vector<std::string> lines;
            for (const std::string &l : c.lines)
                lines.push_back(expand(l, sim.deviceDir()));
            EXPECT_EQ(noticeLines(log.lines()), lines);
            if (c.status == WLC_OK) {
                EXPECT_EQ(responseLength, 3u);
                EXPECT_EQ(std::string(reinterpret_cast<char *>(response), 3), bytes({0xa1, 0xa2, 0xa3}));
            } else {
                // On failure the caller's length keeps the capacity it passed in, not the length
                // of the refused answer.
                EXPECT_EQ(responseLength, c.capacity);
                EXPECT_EQ(response[0], 0xee);
            }
        });
        // An authentication message never goes out under a refused type.
        if (!c.commands.empty() && c.commands[0] == "fault refuse authtype EIO") {
            EXPECT_TRUE(sim.traceEvents("write", "txdata", mark).empty());
        }
    }
}

// txdone never rising is only seen after the fixed transmit wait (20 s on
// the authentication stream, the shortest), so it has a case of its own.
TEST(SimRequestFaults, TxdoneNeverRisingEndsInAChannelReset) {
    SimHarness sim;
    START_SIM(sim);
    ASSERT_TRUE(sim.command("fault txdone_never"));
    runInFreshProcess([&] {
        ASSERT_EQ(initWlcProto(), 0);
        LogCapture log;
        uint8_t response[8];
        size_t responseLength = sizeof response;
        const uint8_t message[] = {0x01};
        long long start = monotonicMs();
        // The 100 ms limits the receive wait alone; it does not shorten the transmit wait that
        // runs out here.
        EXPECT_EQ(sendWpcAuthRequest(0x19, message, 1, response, &responseLength, 100), WLC_ERR_TIMEOUT);
        // The 20 s wait less 10 ms of leeway for clock rounding.
        EXPECT_GE(monotonicMs() - start, 19990);
        // The channel reset comes first, then the error that ends the request.
        EXPECT_EQ(noticeLines(log.lines()), (std::vector<std::string>{
                                                "I/wlcproto: Run ccreset done",
                                                "E/wlcproto: Error waiting for txdone: 9",
                                            }));
    });
    EXPECT_EQ(sim.state()["counters"]["ccresets"], 1);
    // The request ends at the failed transmit wait and does not go on to wait for an answer.
    EXPECT_TRUE(sim.traceEvents("open", "rxdone").empty());
}

}  // namespace
}  // namespace wlctest
