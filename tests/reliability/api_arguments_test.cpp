// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Bad input at the API: null pointers and out-of-range values get a clear
// status and never a crash, before anything reaches the driver; and every
// call made before set-up takes the route of an absent attribute.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/isolation.h"
#include "support/library_test.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "wlcproto.h"

namespace wlctest {
namespace {

// Calls the API with arguments it must refuse, and again before set-up, and compares the status
// and the exact log lines of each call with a table row. Each row holds a closure, so the call is
// made inside the loop, after the response buffer has been filled with a marker and log capture
// has begun. The first table runs on an empty driver directory after set-up, the second in a fresh
// process where no path is known yet. Both share the response buffer and the capacity variable
// below.
struct Case {
    const char *name;
    // A std::function and not a plain function pointer, because many rows capture the test's local
    // variables by reference.
    std::function<WlcStatus()> call;
    WlcStatus status;
    std::vector<std::string> lines;  // at info priority and above, exactly
};

const uint8_t kPayload[] = {0x01, 0x02, 0x03};
// SIZE_MAX as "%zx" prints it: 8 digits on 32-bit ABIs, 16 on 64-bit ones.
const std::string kSizeMaxHex(2 * sizeof(size_t), 'f');
// Refilled with 0xee before each call; a first byte that still reads 0xee afterwards shows that no
// answer was copied in.
uint8_t gResponse[16];
size_t gCapacity;

// Gives a row a fresh in/out length in one expression. It runs when the row's closure runs, so a
// length changed by one call does not leak into the next. There is one slot only: two uses in the
// same call would share it.
size_t *capacity(size_t value) {
    gCapacity = value;
    return &gCapacity;
}

// The driver directory is empty: a call that got past its argument checks
// would fail on a missing attribute instead, with another status or line.
class ApiArguments : public LibraryTest {};

// Each row changes one argument and keeps the others usable, so the status can be traced to that
// argument; the row with index 5 and a null pointer is the exception, and shows that the index is
// judged first. Besides the status, each row checks the log, the response buffer and the driver
// directory.
TEST_F(ApiArguments, NullAndOutOfRangeArgumentsAreRefusedBeforeTheDriver) {
    const uint8_t *value = nullptr;
    uint8_t valueLength = 0;
    uint8_t type = 0;
    uint32_t word = 0;
    int8_t percentage = 0;
    int32_t x = 0, y = 0;
    uint64_t feature = 0;
    int32_t info = 0;
    // Backs the rows with too great a length. With SIZE_MAX the claimed length goes far beyond
    // this array, so the library has to refuse it before it reads any data.
    const uint8_t big[WLC_BUFFER_SIZE + 1] = {};

    // The values sit just outside the accepted ranges: 32 for a framed type, 24 and 28 around the
    // authentication types 25 to 27. 0x119 is there because its low byte is 0x19, which is 25: a
    // type cut down to one byte before the check would pass. The log prints types and lengths in
    // hex, so type 32 reads 20, length 126 reads 007e and type -1 reads ffffffff. A null buffer of
    // length 0 is not an error for getPacketTlv; it is an empty packet in which nothing is found.
    const Case cases[] = {
        {"tlv null buffer with a length",
         [&] { return getPacketTlv(nullptr, 3, 1, &value, &valueLength); },
         WLC_ERR_INVALID,
         {}},
        {"tlv null value",
         [&] { return getPacketTlv(kPayload, 3, 1, nullptr, &valueLength); },
         WLC_ERR_INVALID,
         {}},
        {"tlv null valueLength",
         [&] { return getPacketTlv(kPayload, 3, 1, &value, nullptr); },
         WLC_ERR_INVALID,
         {}},
        {"tlv null empty buffer",
         [&] { return getPacketTlv(nullptr, 0, 1, &value, &valueLength); },
         WLC_ERR_NOT_FOUND,
         {}},
        {"prop null data with a length",
         [&] { return sendPropRequest(5, nullptr, 2, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: No data for length: 0002"}},
        {"prop type 32",
         [&] { return sendPropRequest(32, kPayload, 3, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Invalid type: 20"}},
        {"prop type 255",
         [&] { return sendPropRequest(255, kPayload, 3, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Invalid type: ff"}},
        {"prop payload 126",
         [&] { return sendPropRequest(5, big, 126, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Data too long: 007e"}},
        {"prop payload SIZE_MAX",
         [&] { return sendPropRequest(5, big, SIZE_MAX, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Data too long: " + kSizeMaxHex}},
        // The bidirectional request reads rxdata once before it builds the
        // frame; here rxdata is missing, so that comes first.
        {"bidi type 32",
         [&] { return sendBidiRequest(32, kPayload, 3, gResponse, capacity(16)); },
         WLC_ERR_IO,
         {"E/wlcproto: Cannot open for read: {dev}/rxdata"}},
        {"auth null responseLength",
         [&] { return sendWpcAuthRequest(27, kPayload, 3, gResponse, nullptr, 100); },
         WLC_ERR_INVALID,
         {}},
        {"auth type 24",
         [&] { return sendWpcAuthRequest(24, kPayload, 3, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Invalid type: 18"}},
        {"auth type 28",
         [&] { return sendWpcAuthRequest(28, kPayload, 3, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Invalid type: 1c"}},
        {"auth type 0x119",
         [&] { return sendWpcAuthRequest(0x119, kPayload, 3, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Invalid type: 119"}},
        {"auth type -1",
         [&] { return sendWpcAuthRequest(-1, kPayload, 3, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Invalid type: ffffffff"}},
        {"auth type INT32_MIN",
         [&] { return sendWpcAuthRequest(INT32_MIN, kPayload, 3, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Invalid type: 80000000"}},
        {"auth length 1025",
         [&] { return sendWpcAuthRequest(25, big, 1025, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Data too long: 0401"}},
        {"auth length SIZE_MAX",
         [&] { return sendWpcAuthRequest(25, big, SIZE_MAX, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: Data too long: " + kSizeMaxHex}},
        {"auth null data with a length",
         [&] { return sendWpcAuthRequest(25, nullptr, 3, gResponse, capacity(16), 100); },
         WLC_ERR_INVALID,
         {"E/wlcproto: No data for length: 0003"}},
        {"isDevicePresent null type", [&] { return isDevicePresent(nullptr, &word); }, WLC_ERR_INVALID, {}},
        {"isDevicePresent null value", [&] { return isDevicePresent(&type, nullptr); }, WLC_ERR_INVALID, {}},
        {"getPTMC null", [&] { return getPTMC(nullptr); }, WLC_ERR_INVALID, {}},
        {"alignment null state",
         [&] { return getWLCAlignment(nullptr, &percentage, &x, &y); },
         WLC_ERR_INVALID,
         {}},
        {"alignment null percentage",
         [&] { return getWLCAlignment(&type, nullptr, &x, &y); },
         WLC_ERR_INVALID,
         {}},
        {"alignment null x",
         [&] { return getWLCAlignment(&type, &percentage, nullptr, &y); },
         WLC_ERR_INVALID,
         {}},
        {"alignment null y",
         [&] { return getWLCAlignment(&type, &percentage, &x, nullptr); },
         WLC_ERR_INVALID,
         {}},
        {"getFeature null", [&] { return getFeature(0x10, nullptr); }, WLC_ERR_INVALID, {}},
        {"getWlcInfo null", [&] { return getWlcInfo(WLC_INFO_QISPEC, nullptr); }, WLC_ERR_INVALID, {}},
        {"getWlcInfo index 5", [&] { return getWlcInfo(5, &info); }, WLC_ERR_NOT_SUPPORTED, {}},
        {"getWlcInfo index UINT32_MAX",
         [&] { return getWlcInfo(UINT32_MAX, &info); },
         WLC_ERR_NOT_SUPPORTED,
         {}},
        {"getWlcInfo index 5 and null", [&] { return getWlcInfo(5, nullptr); }, WLC_ERR_NOT_SUPPORTED, {}},
        {"getFanLevelHint null", [&] { return getFanLevelHint(nullptr); }, WLC_ERR_INVALID, {}},
        {"uploadFwUpdateData null", [&] { return uploadFwUpdateData(nullptr, 1); }, WLC_ERR_INVALID, {}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        memset(gResponse, 0xee, sizeof gResponse);
        // Created inside the loop, so each row sees only the lines of its own call.
        LogCapture log;
        EXPECT_EQ(c.call(), c.status);
        std::vector<std::string> lines;
        // Taken by value, since the table is const and the placeholder is replaced in the copy.
        for (std::string line : c.lines) {
            size_t at = line.find("{dev}");
            // The 5 is the length of "{dev}". The directory is known only at run time, so the
            // table cannot spell it out.
            if (at != std::string::npos) line.replace(at, 5, driver.deviceDir());
            lines.push_back(line);
        }
        // The whole list is compared, so an extra line fails the row just as a missing one does;
        // rows with an empty list require silence.
        EXPECT_EQ(noticeLines(log.lines()), lines);
        EXPECT_EQ(gResponse[0], 0xee) << "nothing copied";
        // Nothing was created or written in the driver's directory.
        for (const char *attr :
             {"txdata", "txlen", "stream", "authtype", "ccreset", "qiid", "fwupdate_data"}) {
            // The directory starts empty, so a file by one of these names could only come from a
            // call that went on to write.
            EXPECT_FALSE(driver.exists(attr)) << attr;
        }
    }
    EXPECT_EQ(feature, 0u);
    // The rows with an unsupported index pass this variable, and a refused call must leave it as
    // it was.
    EXPECT_EQ(info, 0);
}

// crc8 reads nothing for a length of 0, so a null pointer is allowed there.
TEST(ApiArgumentsCrc, NullDataWithoutLengthReturnsTheInitialValue) {
    // Two different initial values show that the result is the argument handed back and not a
    // constant, and that no final step alters it.
    EXPECT_EQ(crc8(0xFF, nullptr, 0), 0xFF);
    EXPECT_EQ(crc8(0x00, nullptr, 0), 0x00);
}

// Before initWlcProto no path exists: each call must take the route its
// attribute's absence gives it, with "(no path: initWlcProto has not run)" for the path in its lines.
TEST(ApiBeforeSetUp, EveryCallTakesTheRouteOfAnAbsentAttribute) {
    // The paths set by initWlcProto last as long as the process, and other tests may already have
    // run it here, so the unset state needs a process of its own.
    runInFreshProcess([] {
        uint8_t type = 0;
        uint32_t word = 0;
        int8_t percentage = 0;
        int32_t x = 0, y = 0, value = 0;
        uint64_t feature = 0;
        // A complete record, so that the upload fails on the missing path and not on its argument.
        FwUpdateData record = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
        // Absence does not mean the same thing everywhere. The authentication request, getFeature
        // and getFanLevelHint report WLC_ERR_NOT_FOUND without a line, and setFeature adds an
        // error line to that status. getWlcInfo calls the item unsupported, getWLCAlignment
        // reports WLC_ERR_INVALID, and setAuthStart only warns and succeeds. A change that unifies
        // how missing paths are handled would break several of these rows.
        const Case cases[] = {
            {"prop",
             [] { return sendPropRequest(5, kPayload, 3, gResponse, capacity(16), 100); },
             WLC_ERR_IO,
             {"E/wlcproto: Cannot open for read: (no path: initWlcProto has not run)"}},
            {"bidi",
             [] { return sendBidiRequest(5, kPayload, 3, gResponse, capacity(16)); },
             WLC_ERR_IO,
             {"E/wlcproto: Cannot open for read: (no path: initWlcProto has not run)"}},
            {"auth",
             [] { return sendWpcAuthRequest(25, kPayload, 3, gResponse, capacity(16), 100); },
             WLC_ERR_NOT_FOUND,
             {}},
            {"setAuthStart",
             [] { return setAuthStart(); },
             WLC_OK,
             {"W/wlcproto: Cannot open authstart path: (no path: initWlcProto has not run)"}},
            {"isDevicePresent",
             [&] { return isDevicePresent(&type, &word); },
             WLC_ERR_IO,
             {"E/wlcproto: Failed to open (no path: initWlcProto has not run), err 2: No such file or "
              "directory"}},
            {"getPTMC",
             [&] { return getPTMC(&word); },
             WLC_ERR_IO,
             {"E/wlcproto: Failed to open (no path: initWlcProto has not run), err 2: No such file or "
              "directory"}},
            {"setQiId",
             [] { return setQiId(1); },
             WLC_ERR_IO,
             {"E/wlcproto: Cannot open for write: (no path: initWlcProto has not run)"}},
            {"getWLCAlignment",
             [&] { return getWLCAlignment(&type, &percentage, &x, &y); },
             WLC_ERR_INVALID,
             {}},
            {"setFeature",
             [] { return setFeature(1, 2); },
             WLC_ERR_NOT_FOUND,
             {"E/wlcproto: Cannot find (no path: initWlcProto has not run)"}},
            {"getFeature", [&] { return getFeature(1, &feature); }, WLC_ERR_NOT_FOUND, {}},
            {"getWlcInfo",
             [&] { return getWlcInfo(WLC_INFO_TXLIMITREASON, &value); },
             WLC_ERR_NOT_SUPPORTED,
             {}},
            {"getFanLevelHint", [&] { return getFanLevelHint(&value); }, WLC_ERR_NOT_FOUND, {}},
            {"uploadFwUpdateData",
             [&] { return uploadFwUpdateData(&record, 0); },
             WLC_ERR_IO,
             {"E/wlcproto: Failed to open (no path: initWlcProto has not run), err 2: No such file or "
              "directory"}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            memset(gResponse, 0xee, sizeof gResponse);
            LogCapture log;
            // Declared after the log capture, so it is destroyed first: whatever the capture holds
            // is there for the whole life of this check.
            DescriptorLeakCheck leaks;
            EXPECT_EQ(c.call(), c.status);
            // No placeholder to fill in here: with no path set, the lines carry the fixed text in
            // its place.
            EXPECT_EQ(noticeLines(log.lines()), c.lines);
            EXPECT_EQ(gResponse[0], 0xee) << "nothing copied";
        }
    });
}

}  // namespace
}  // namespace wlctest
