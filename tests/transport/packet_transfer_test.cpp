// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transport/packet_transfer.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/exchange.h"
#include "support/library_test.h"
#include "support/special_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using wlc::receivePacket;
using wlc::sendPacket;
using wlctest::DriverDir;
using wlctest::LogCapture;

// Runs sendPacket and receivePacket on attribute files in a test driver directory and compares the
// status, the log lines and what the call leaves behind. Each table row stages its attributes
// anew, starts a log capture and makes one call. A send stores the bytes in txdata, then the
// length in txlen, and waits on txdone; a receive waits on rxdone, then reads rxlen and rxdata. A
// ccreset attribute found after the call shows that the wait timed out.
constexpr uint8_t kUntouched = 0xEE;
// A null pointer, which stage tells from "": an empty string makes an empty attribute, kAbsent
// makes none.
const char *const kAbsent = nullptr;

class PacketTransferTest : public wlctest::LibraryTest {
protected:
    // Replaces attribute @p name with @p content, or removes it for kAbsent.
    void stage(const char *name, const char *content) const {
        // The old attribute goes first, so that nothing an earlier row put under this name, such
        // as one that refuses writes, carries over.
        driver.remove(name);
        if (content != kAbsent) driver.write(name, content);
    }
};

// Copies by iterator, so the zero bytes in a pattern are kept; index 73 gives 73 * 7 + 1 = 512,
// which is cut to 0.
std::string asText(const Bytes &data) { return std::string(data.begin(), data.end()); }

// Gives 1, 8, 15 and so on, modulo 256. As 7 is odd, 256 neighbouring bytes all differ, so a lost
// or swapped byte shows; longer data repeats from there.
Bytes pattern(size_t length) {
    Bytes data(length);
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 1);
    return data;
}

TEST_F(PacketTransferTest, SendWritesTheBytesThenTheLengthInHex) {
    struct LengthCase {
        size_t length;
        const char *txlen;
    };
    // The length is written in lower-case hex with no prefix or line end: 18 becomes 12 and 171
    // becomes ab, so a decimal count would not pass.
    const LengthCase cases[] = {{1, "1"}, {18, "12"}, {171, "ab"}, {1024, "400"}};
    for (const LengthCase &c : cases) {
        SCOPED_TRACE(c.length);
        stage("txdata", "");
        stage("txlen", "");
        // The flag is up before the send starts, so the wait on txdone ends without a timeout.
        driver.write("txdone", "1");
        const Bytes data = pattern(c.length);
        LogCapture log;
        EXPECT_EQ(sendPacket(data.data(), data.size(), 0), WLC_OK);
        EXPECT_EQ(driver.read("txdata"), asText(data));
        EXPECT_EQ(driver.read("txlen"), c.txlen);
        EXPECT_EQ(log.lines(), Lines{});
    }
    // One check covers all rows, since nothing in the loop removes ccreset: a reset during any of
    // the sends would still be seen here.
    EXPECT_FALSE(driver.exists("ccreset"));
}

// One way for a send to fail: prepare spoils an attribute that the loop has just staged, and the
// expected log lines pass through withPaths before they are compared.
struct SendFailure {
    const char *name;
    std::function<void(const DriverDir &)> prepare;
    WlcStatus status;
    Lines log;
    // False skips the read-back; it does not claim that txdata is empty.
    bool dataWritten;   // txdata holds the packet afterwards
    // Here kAbsent means that txlen is not read back, whether or not the attribute exists.
    const char *txlen;  // what txlen holds afterwards
    bool channelReset;  // ccreset was written
};

// Every failure stops the send where it happens: nothing is announced for
// data the driver did not take, and no wait follows a refused store.
TEST_F(PacketTransferTest, SendStopsAtTheFirstFailure) {
    // The rows follow the order of the send, so dataWritten turns true once txdata has taken the
    // packet, and txlen holds 12 (18 in hex) once the length is stored too. Before that it keeps
    // its staged text. Only the timeout, logged as 9, resets the channel; a txdone that cannot be
    // read is logged as 5 and leaves ccreset alone.
    const SendFailure cases[] = {
        {"txdata cannot be opened",
         [](const DriverDir &d) { d.makeUnopenable("txdata"); },
         WLC_ERR_IO,
         {"E/wlcproto: Cannot open for write: @txdata"},
         false,
         "untouched",
         false},
        {"txdata refuses the store",
         [](const DriverDir &d) { wlctest::makeRefusingWrites(d.path("txdata")); },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write @txdata, err 28: No space left on device"},
         false,
         "untouched",
         false},
        {"txlen cannot be opened",
         [](const DriverDir &d) { d.makeUnopenable("txlen"); },
         WLC_ERR_IO,
         {"E/wlcproto: Cannot open for write: @txlen"},
         true,
         kAbsent,
         false},
        {"txlen refuses the store",
         [](const DriverDir &d) { wlctest::makeRefusingWrites(d.path("txlen")); },
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write txlen: 18, ret=-1, errno=28"},
         true,
         kAbsent,
         false},
        {"txdone never rises",
         [](const DriverDir &) {},
         WLC_ERR_TIMEOUT,
         {"I/wlcproto: Run ccreset done", "E/wlcproto: Error waiting for txdone: 9"},
         true,
         "12",
         true},
        {"txdone missing",
         [](const DriverDir &d) { d.remove("txdone"); },
         WLC_ERR_IO,
         {"E/wlcproto: Cannot read: @txdone", "E/wlcproto: Error waiting for txdone: 5"},
         true,
         "12",
         false},
    };
    const Bytes data = pattern(18);
    for (const SendFailure &c : cases) {
        SCOPED_TRACE(c.name);
        stage("txdata", "");
        stage("txlen", "untouched");
        // The flag starts low, which is all that the row waiting in vain needs; its prepare does
        // nothing.
        stage("txdone", "0");
        stage("ccreset", kAbsent);
        // Has to follow the staging, which would otherwise replace the attribute it spoils.
        c.prepare(driver);
        // Started after the setup, so that it holds the lines of this one call.
        LogCapture log;
        EXPECT_EQ(sendPacket(data.data(), data.size(), 0), c.status);
        EXPECT_EQ(log.lines(), wlctest::withPaths(driver, c.log));
        if (c.dataWritten) {
            EXPECT_EQ(driver.read("txdata"), asText(data));
        }
        if (c.txlen != kAbsent) {
            EXPECT_EQ(driver.read("txlen"), c.txlen);
        }
        if (c.channelReset) {
            EXPECT_EQ(driver.read("ccreset"), "1");
        } else {
            EXPECT_FALSE(driver.exists("ccreset")) << "waited on txdone";
        }
    }
}

// One receive: three attributes and a capacity go in; a status, the bytes and the log come out.
struct ReceiveCase {
    const char *name;
    const char *rxdone;
    const char *rxlen;
    // Staged through c_str(), so a row's data must hold no zero byte: the attribute would end
    // there.
    std::string rxdata;  // "" with rxdataAbsent for no attribute
    bool rxdataAbsent;
    // Must not exceed the 32 bytes of the buffer in the loop, as receivePacket is told it may fill
    // this many.
    size_t capacity;
    WlcStatus status;
    Bytes received;  // on WLC_OK: the bytes, after which the buffer stays untouched
    Lines log;
};

TEST_F(PacketTransferTest, ReceiveReadsTheAnnouncedBytes) {
    const std::string five = wlctest::bytes({0x23, 0x01, 0x02, 0x03, 0x04});
    const std::string eight = "ABCDEFGH";
    const std::string ten = "0123456789";
    // rxlen is decimal, unlike txlen, and is cut to 16 bits before it is checked: 65546 - 65536 =
    // 10 is accepted, while 65536 becomes 0 and is refused like a text without digits. A count of
    // 0 or above the capacity is WLC_ERR_INVALID; an attribute that is missing, empty or too short
    // is WLC_ERR_IO.
    const ReceiveCase cases[] = {
        {"length with blanks and a line end",
         "1",
         " 5\n",
         five,
         false,
         16,
         WLC_OK,
         {0x23, 0x01, 0x02, 0x03, 0x04},
         {"D/wlcproto: Received 5 bytes: 23 ..."}},
        {"bytes past the announced length stay unread",
         "1\n",
         "3",
         five,
         false,
         16,
         WLC_OK,
         {0x23, 0x01, 0x02},
         {"D/wlcproto: Received 3 bytes: 23 ..."}},
        {"length equal to the capacity",
         "1",
         "8\n",
         eight,
         false,
         8,
         WLC_OK,
         Bytes(eight.begin(), eight.end()),
         {"D/wlcproto: Received 8 bytes: 41 ..."}},
        {"only the low 16 bits count",
         "1",
         "65546\n",
         ten,
         false,
         16,
         WLC_OK,
         Bytes(ten.begin(), ten.end()),
         {"D/wlcproto: Received 10 bytes: 30 ..."}},
        // The count is parsed at 64 bits on every ABI before the cut: a
        // 32-bit parse would saturate these at 65535.
        {"low 16 bits of a count beyond 32 bits",
         "1",
         "4294967297\n",
         ten,
         false,
         16,
         WLC_OK,
         Bytes(ten.begin(), ten.begin() + 1),
         {"D/wlcproto: Received 1 bytes: 30 ..."}},
        {"2^32 is 0",
         "1",
         "4294967296\n",
         five,
         false,
         16,
         WLC_ERR_INVALID,
         {},
         {"E/wlcproto: Error parsing rxlen: 0"}},
        {"length above the capacity",
         "1",
         "9\n",
         eight + "I",
         false,
         8,
         WLC_ERR_INVALID,
         {},
         {"E/wlcproto: Error parsing rxlen: 9"}},
        {"length 0",
         "1",
         "0\n",
         five,
         false,
         16,
         WLC_ERR_INVALID,
         {},
         {"E/wlcproto: Error parsing rxlen: 0"}},
        {"no digits",
         "1",
         "abc\n",
         five,
         false,
         16,
         WLC_ERR_INVALID,
         {},
         {"E/wlcproto: Error parsing rxlen: 0"}},
        {"65536 is 0",
         "1",
         "65536\n",
         five,
         false,
         16,
         WLC_ERR_INVALID,
         {},
         {"E/wlcproto: Error parsing rxlen: 0"}},
        {"empty rxlen", "1", "", five, false, 16, WLC_ERR_IO, {}, {"E/wlcproto: Error reading rxlen"}},
        {"rxlen missing",
         "1",
         kAbsent,
         five,
         false,
         16,
         WLC_ERR_IO,
         {},
         {"E/wlcproto: Cannot open for read: @rxlen"}},
        {"rxdata missing",
         "1",
         "5\n",
         "",
         true,
         16,
         WLC_ERR_IO,
         {},
         {"E/wlcproto: Cannot open for read: @rxdata"}},
        {"fewer bytes than announced",
         "1",
         "5\n",
         five.substr(0, 3),
         false,
         16,
         WLC_ERR_IO,
         {},
         {"E/wlcproto: Failed to read data, expected 5, got 3"}},
        {"rxdone missing",
         kAbsent,
         "5\n",
         five,
         false,
         16,
         WLC_ERR_IO,
         {},
         {"E/wlcproto: Cannot read: @rxdone", "E/wlcproto: Error waiting for rx packet: 5"}},
        {"rxdone never rises",
         "0",
         "5\n",
         five,
         false,
         16,
         WLC_ERR_TIMEOUT,
         {},
         {"I/wlcproto: Run ccreset done", "E/wlcproto: Error waiting for rx packet: 9"}},
    };
    for (const ReceiveCase &c : cases) {
        SCOPED_TRACE(c.name);
        stage("rxdone", c.rxdone);
        stage("rxlen", c.rxlen);
        stage("rxdata", c.rxdataAbsent ? kAbsent : c.rxdata.c_str());
        stage("ccreset", kAbsent);
        // Larger than the capacity of any row, so a write a little past the capacity lands in the
        // filler and can be seen.
        Bytes buffer(32, kUntouched);
        // Goes in as the room available and comes back as the number of bytes received.
        size_t length = c.capacity;
        LogCapture log;
        EXPECT_EQ(receivePacket(buffer.data(), &length, 0), c.status);
        EXPECT_EQ(log.lines(), wlctest::withPaths(driver, c.log));
        if (c.status == WLC_OK) {
            EXPECT_EQ(length, c.received.size());
            // Comparing the whole buffer also checks the tail: after a packet of 5 bytes the other
            // 27 must still be filler.
            Bytes expected(buffer.size(), kUntouched);
            std::copy(c.received.begin(), c.received.end(), expected.begin());
            EXPECT_EQ(buffer, expected);
        } else {
            // The count holds even when some data was read: with 5 bytes announced and 3 found it
            // stays at 16. What the buffer holds after a failure is not checked.
            EXPECT_EQ(length, c.capacity) << "count changed on failure";
        }
        // The channel is reset on a timeout and on no other outcome, success included.
        EXPECT_EQ(driver.exists("ccreset"), c.status == WLC_ERR_TIMEOUT);
    }
}

}  // namespace
