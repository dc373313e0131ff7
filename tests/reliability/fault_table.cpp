// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "reliability/fault_table.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wlctest {

namespace {

// What one request kind does under a fault. The length of the request as
// it goes to txlen stands as "{len}" in the lines: 5 for the framed requests
// (type 5, payload 01 02), 3 for the authentication message.
struct Outcome {
    // False leaves this request kind out of the matrix for the fault; buildMatrix then reads none
    // of the other fields.
    bool run;
    WlcStatus status;
    // The lines expected in this order. buildMatrix fills in "{len}", while "{dev}" stays until
    // expandPaths sees the running simulator.
    std::vector<std::string> lines;
    // Whether the request that follows has to wait out the pacing gap, counted from this call's
    // answer.
    Deadline deadline;
};

// Success logs nothing at info priority or above, and the answer it read moves the deadline.
Outcome ok() { return {true, WLC_OK, {}, Deadline::kMoved}; }
// For calls that end before a whole answer has been read: refused stores, missing attributes, a
// device that is not ready, or an unusable rxlen.
Outcome failsKept(WlcStatus status, std::vector<std::string> lines) {
    return {true, status, std::move(lines), Deadline::kKept};
}
// For answers that were read in full and then rejected. The pad has answered, so the next request
// must keep its distance even though this one failed.
Outcome failsMoved(WlcStatus status, std::vector<std::string> lines) {
    return {true, status, std::move(lines), Deadline::kMoved};
}
// A wait runs out: the channel reset, and the deadline stays.
Outcome timesOut(std::vector<std::string> lines) {
    // The status is fixed here because the result of the channel reset does not change it: a
    // refused or missing ccreset alters the first line but still ends in a timeout.
    return {true, WLC_ERR_TIMEOUT, std::move(lines), Deadline::kKept};
}
// A fixed 30 s wait would run out: shown with the other kinds only.
Outcome notRun() { return {false, WLC_OK, {}, Deadline::kKept}; }

// One fault and what it does to each of the three request kinds. The name becomes part of a test
// name, so it must be unique in this table and consist of letters, digits and underscores.
struct RequestFault {
    const char *name;
    // Simulator commands sent in this order after initWlcProto and before the call. Several can be
    // combined, as where rxdone never rises and ccreset is refused too.
    std::vector<std::string> faults;
    Outcome prop;
    Outcome bidi;
    Outcome auth;
};

// The reset is logged before the error, and the lines are compared in order. Rows in which the
// reset itself fails list their own lines.
const std::vector<std::string> kReceiveTimeout = {"I/wlcproto: Run ccreset done",
                                                  "E/wlcproto: Error waiting for rx packet: 9"};

// Builds the table in groups that follow the course of a request: stores, missing attributes, done
// flags, the answer, readiness. The named outcomes at the top are shared by the two framed kinds,
// which take an answer apart in the same way.
std::vector<RequestFault> requestFaults() {
    const Outcome framedOnlyCrc = failsMoved(WLC_ERR_CRC, {"E/wlcproto: CRC Error"});
    // The call runs in a fresh process, so its frame has sequence 1 and the altered answer carries
    // 2.
    const Outcome outOfSequence =
        failsMoved(WLC_ERR_SEQUENCE, {"E/wlcproto: Received out of sequence 2, expecting 1"});
    // The pad echoes the two payload bytes, while the length byte of the altered answer claims
    // three.
    const Outcome badLength = failsMoved(WLC_ERR_INVALID, {"E/wlcproto: datalen incorrect 03 > 02"});
    // A code reported by the pad is handed on as the status itself, hence the bare 5. Code 0 is
    // not handed on: the next outcome expects WLC_ERR_INVALID for it.
    const Outcome padError5 = failsMoved(5, {"E/wlcproto: Received error 05"});
    const Outcome padError0 = failsMoved(WLC_ERR_INVALID, {"E/wlcproto: Received error 00"});
    // Some rows pin down an order or a mapping. With a wrong sequence and a bad length together,
    // the sequence error is the one reported, so that check comes first. Errno 16 becomes
    // WLC_ERR_BUSY, 95 becomes WLC_ERR_NOT_SUPPORTED and 5 becomes WLC_ERR_IO. With rxlen one too
    // high, a framed answer of 5 bytes (header, length, two payload bytes, checksum) is expected
    // to be 6, and the 3 raw authentication bytes are expected to be 4.
    return {
        {"none", {}, ok(), ok(), ok()},
        // The driver refuses stores.
        {"refuse_txlen_EBUSY",
         {"fault refuse txlen EBUSY"},
         failsKept(WLC_ERR_BUSY, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=16"}),
         failsKept(WLC_ERR_BUSY, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=16"}),
         failsKept(WLC_ERR_BUSY, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=16"})},
        {"refuse_txlen_EOPNOTSUPP",
         {"fault refuse txlen EOPNOTSUPP"},
         failsKept(WLC_ERR_NOT_SUPPORTED, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=95"}),
         failsKept(WLC_ERR_NOT_SUPPORTED, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=95"}),
         failsKept(WLC_ERR_NOT_SUPPORTED, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=95"})},
        {"refuse_txlen_EIO",
         {"fault refuse txlen EIO"},
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=5"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=5"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to write txlen: {len}, ret=-1, errno=5"})},
        {"refuse_txdata_EIO",
         {"fault refuse txdata EIO"},
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to write {dev}/txdata, err 5: Input/output error"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to write {dev}/txdata, err 5: Input/output error"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to write {dev}/txdata, err 5: Input/output error"})},
        {"refuse_txdata_EOPNOTSUPP",
         {"fault refuse txdata EOPNOTSUPP"},
         failsKept(WLC_ERR_NOT_SUPPORTED,
                   {"E/wlcproto: Failed to write {dev}/txdata, err 95: Operation not supported"}),
         failsKept(WLC_ERR_NOT_SUPPORTED,
                   {"E/wlcproto: Failed to write {dev}/txdata, err 95: Operation not supported"}),
         failsKept(WLC_ERR_NOT_SUPPORTED,
                   {"E/wlcproto: Failed to write {dev}/txdata, err 95: Operation not supported"})},
        // The stream type is optional: a refused one is not examined.
        {"refuse_stream_EIO", {"fault refuse stream EIO"}, ok(), ok(), ok()},
        {"refuse_authtype_EIO",
         {"fault refuse authtype EIO"},
         ok(),
         ok(),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to write {dev}/authtype, err 5: Input/output error"})},
        {"refuse_ccreset_EIO",
         {"fault rxdone_never", "fault refuse ccreset EIO"},
         timesOut({"E/wlcproto: Failed to write {dev}/ccreset, err 5: Input/output error",
                   "E/wlcproto: Error waiting for rx packet: 9"}),
         notRun(),
         timesOut({"E/wlcproto: Failed to write {dev}/ccreset, err 5: Input/output error",
                   "E/wlcproto: Error waiting for rx packet: 9"})},
        // Attributes that are missing.
        {"missing_rxdata",
         {"fault missing rxdata"},
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for read: {dev}/rxdata"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for read: {dev}/rxdata"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for read: {dev}/rxdata"})},
        {"missing_txdata",
         {"fault missing txdata"},
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for write: {dev}/txdata"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for write: {dev}/txdata"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for write: {dev}/txdata"})},
        {"missing_txlen",
         {"fault missing txlen"},
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for write: {dev}/txlen"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for write: {dev}/txlen"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for write: {dev}/txlen"})},
        {"missing_txdone",
         {"fault missing txdone"},
         failsKept(WLC_ERR_IO,
                   {"E/wlcproto: Cannot read: {dev}/txdone", "E/wlcproto: Error waiting for txdone: 5"}),
         failsKept(WLC_ERR_IO,
                   {"E/wlcproto: Cannot read: {dev}/txdone", "E/wlcproto: Error waiting for txdone: 5"}),
         failsKept(WLC_ERR_IO,
                   {"E/wlcproto: Cannot read: {dev}/txdone", "E/wlcproto: Error waiting for txdone: 5"})},
        {"missing_rxdone",
         {"fault missing rxdone"},
         failsKept(WLC_ERR_IO,
                   {"E/wlcproto: Cannot read: {dev}/rxdone", "E/wlcproto: Error waiting for rx packet: 5"}),
         failsKept(WLC_ERR_IO,
                   {"E/wlcproto: Cannot read: {dev}/rxdone", "E/wlcproto: Error waiting for rx packet: 5"}),
         failsKept(WLC_ERR_IO,
                   {"E/wlcproto: Cannot read: {dev}/rxdone", "E/wlcproto: Error waiting for rx packet: 5"})},
        {"missing_rxlen",
         {"fault missing rxlen"},
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for read: {dev}/rxlen"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for read: {dev}/rxlen"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Cannot open for read: {dev}/rxlen"})},
        {"missing_stream", {"fault missing stream"}, ok(), ok(), ok()},
        {"missing_authtype", {"fault missing authtype"}, ok(), ok(), failsKept(WLC_ERR_NOT_FOUND, {})},
        {"missing_wpc_ready", {"fault missing wpc_ready"}, ok(), ok(), ok()},
        {"missing_ccreset",
         {"fault rxdone_never", "fault missing ccreset"},
         timesOut({"E/wlcproto: Cannot open ccreset path: {dev}/ccreset",
                   "E/wlcproto: Error waiting for rx packet: 9"}),
         notRun(),
         timesOut({"E/wlcproto: Cannot open ccreset path: {dev}/ccreset",
                   "E/wlcproto: Error waiting for rx packet: 9"})},
        // Done flags. txdone never rising is only seen after the fixed
        // transmit wait: 20 s on the authentication stream, the shortest.
        {"txdone_never",
         {"fault txdone_never"},
         notRun(),
         notRun(),
         timesOut({"I/wlcproto: Run ccreset done", "E/wlcproto: Error waiting for txdone: 9"})},
        {"rxdone_never",
         {"fault rxdone_never"},
         timesOut(kReceiveTimeout),
         notRun(),
         timesOut(kReceiveTimeout)},
        {"spurious_txdone", {"fault spurious_txdone 3"}, ok(), ok(), ok()},
        {"spurious_rxdone", {"fault spurious_rxdone 3"}, ok(), ok(), ok()},
        {"spurious_rxdone_never",
         {"fault rxdone_never", "fault spurious_rxdone 2"},
         timesOut(kReceiveTimeout),
         notRun(),
         timesOut(kReceiveTimeout)},
        // The pad's answer. Authentication answers are raw bytes: frame
        // faults do not apply to them.
        {"bad_crc", {"fault bad_crc"}, framedOnlyCrc, framedOnlyCrc, ok()},
        {"wrong_seq", {"fault wrong_seq"}, outOfSequence, outOfSequence, ok()},
        {"wrong_seq_bad_length", {"fault wrong_seq", "fault bad_length"}, outOfSequence, outOfSequence, ok()},
        {"bad_length", {"fault bad_length"}, badLength, badLength, ok()},
        {"trailing_bytes", {"fault trailing_bytes 2"}, ok(), ok(), ok()},
        {"error_frame_5", {"fault error_frame 5"}, padError5, padError5, ok()},
        {"error_frame_0", {"fault error_frame 0"}, padError0, padError0, ok()},
        {"rxlen_excess",
         {"fault rxlen_excess 1"},
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to read data, expected 6, got 5"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to read data, expected 6, got 5"}),
         failsKept(WLC_ERR_IO, {"E/wlcproto: Failed to read data, expected 4, got 3"})},
        {"rxlen_nodigits",
         {"fault rxlen_nodigits"},
         failsKept(WLC_ERR_INVALID, {"E/wlcproto: Error parsing rxlen: 0"}),
         failsKept(WLC_ERR_INVALID, {"E/wlcproto: Error parsing rxlen: 0"}),
         failsKept(WLC_ERR_INVALID, {"E/wlcproto: Error parsing rxlen: 0"})},
        // Readiness: the bidirectional request does not ask.
        {"wpc_not_ready",
         {"fault wpc_not_ready"},
         failsKept(WLC_ERR_IO, {"W/wlcproto: WPC not ready"}),
         ok(),
         failsKept(WLC_ERR_IO, {"W/wlcproto: WPC not ready"})},
        {"authstart_busy", {"fault authstart_busy"}, ok(), ok(), ok()},
    };
}

// One fault against one status call. There is no deadline field, because these calls do not move
// the deadline; buildMatrix enters kKept for all of them.
struct StatusFault {
    const char *name;
    // Commands sent before initWlcProto, for faults that must already hold while it runs. The fan
    // level row uses this to hide both of the places the file can be in.
    std::vector<std::string> beforeInit;
    // Commands sent after initWlcProto, so set-up still finds a healthy driver and only the call
    // meets the fault.
    std::vector<std::string> faults;
    Call call;
    WlcStatus status;
    std::vector<std::string> lines;
};

// Names may repeat here as long as the call differs, since the call's name is put in front: "none"
// gives isDevicePresent_none, getPTMC_none and so on. These rows show that each call works on an
// undisturbed simulator, so that a failure beside them can be put down to the fault.
std::vector<StatusFault> statusFaults() {
    // Shared by isDevicePresent and setFeature: both read the serial number, and both fail with
    // the same line when it is gone.
    const std::string noSerial =
        "E/wlcproto: Failed to open {psp}/serial_number, err 2: No such file or directory";
    // A refusal concerns stores only, so refusing features leaves getFeature at WLC_OK while
    // setFeature fails. Its errno 22 has no status of its own and comes back as WLC_ERR_IO.
    return {
        {"none", {}, {}, Call::kPresent, WLC_OK, {}},
        {"missing_serial_number",
         {},
         {"fault missing serial_number"},
         Call::kPresent,
         WLC_ERR_IO,
         {noSerial}},
        {"none", {}, {}, Call::kPtmc, WLC_OK, {}},
        {"missing_ptmc_id",
         {},
         {"fault missing ptmc_id"},
         Call::kPtmc,
         WLC_ERR_IO,
         {"E/wlcproto: Failed to open {dev}/ptmc_id, err 2: No such file or directory"}},
        {"none", {}, {}, Call::kAlignment, WLC_OK, {}},
        {"missing_alignment", {}, {"fault missing alignment"}, Call::kAlignment, WLC_ERR_INVALID, {}},
        {"none", {}, {}, Call::kGetFeature, WLC_OK, {}},
        {"missing_features", {}, {"fault missing features"}, Call::kGetFeature, WLC_ERR_NOT_FOUND, {}},
        {"refuse_features_EINVAL", {}, {"fault refuse features EINVAL"}, Call::kGetFeature, WLC_OK, {}},
        {"none", {}, {}, Call::kSetFeature, WLC_OK, {}},
        {"missing_features",
         {},
         {"fault missing features"},
         Call::kSetFeature,
         WLC_ERR_NOT_FOUND,
         {"E/wlcproto: Cannot find {dev}/features"}},
        {"refuse_features_EINVAL",
         {},
         {"fault refuse features EINVAL"},
         Call::kSetFeature,
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write {dev}/features, err 22: Invalid argument"}},
        {"missing_serial_number",
         {},
         {"fault missing serial_number"},
         Call::kSetFeature,
         WLC_ERR_IO,
         {noSerial}},
        {"none", {}, {}, Call::kInfo, WLC_OK, {}},
        {"missing_qispec", {}, {"fault missing qispec"}, Call::kInfo, WLC_ERR_NOT_SUPPORTED, {}},
        {"none", {}, {}, Call::kFanLevel, WLC_OK, {}},
        {"missing_fan_level",
         {"fault missing fan_level", "fault missing battery/fan_level"},
         {},
         Call::kFanLevel,
         WLC_ERR_NOT_FOUND,
         {}},
        {"none", {}, {}, Call::kQiId, WLC_OK, {}},
        {"missing_qiid",
         {},
         {"fault missing qiid"},
         Call::kQiId,
         WLC_ERR_IO,
         {"E/wlcproto: Cannot open for write: {dev}/qiid"}},
        {"refuse_qiid_EIO",
         {},
         {"fault refuse qiid EIO"},
         Call::kQiId,
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write {dev}/qiid, err 5: Input/output error"}},
        {"none", {}, {}, Call::kFwUpdate, WLC_OK, {}},
        {"missing_fwupdate_data",
         {},
         {"fault missing fwupdate_data"},
         Call::kFwUpdate,
         WLC_ERR_IO,
         {"E/wlcproto: Failed to open {dev}/fwupdate_data, err 13: Permission denied"}},
        {"refuse_fwupdate_data_EIO",
         {},
         {"fault refuse fwupdate_data EIO"},
         Call::kFwUpdate,
         WLC_ERR_IO,
         {"E/wlcproto: Failed to write {dev}/fwupdate_data, err 5: Input/output error"}},
        {"none", {}, {}, Call::kAuthStart, WLC_OK, {}},
        {"authstart_busy", {}, {"fault authstart_busy"}, Call::kAuthStart, WLC_ERR_BUSY, {}},
        {"missing_authstart",
         {},
         {"fault missing authstart"},
         Call::kAuthStart,
         WLC_OK,
         {"W/wlcproto: Cannot open authstart path: {dev}/authstart"}},
        // The start is not examined; the driver's answer is what counts.
        {"refuse_authstart_EIO", {}, {"fault refuse authstart EIO"}, Call::kAuthStart, WLC_ERR_IO, {}},
        // Request faults leave the status calls alone.
        {"request_faults",
         {},
         {"fault bad_crc", "fault refuse txlen EBUSY", "fault wpc_not_ready"},
         Call::kPresent,
         WLC_OK,
         {}},
    };
}

// Changes the text in place. The string to look for must not be empty: an empty one matches at
// every position and the loop would not end.
void replaceAll(std::string &text, const std::string &from, const std::string &to) {
    // The search goes on behind the inserted text, so a replacement that contains the placeholder
    // is not expanded again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Flattens both tables into one list of rows. A request fault gives up to three rows, one for each
// kind that is run, and a status fault gives exactly one. The rows own copies of their strings, so
// nothing refers to the tables after this returns.
std::vector<FaultRow> buildMatrix() {
    std::vector<FaultRow> rows;
    for (const RequestFault &fault : requestFaults()) {
        // The pointers lead into the current table entry, which lives until the loop ends.
        const std::pair<Call, const Outcome *> kinds[] = {
            {Call::kProp, &fault.prop}, {Call::kBidi, &fault.bidi}, {Call::kAuth, &fault.auth}};
        for (const auto &[call, outcome] : kinds) {
            if (!outcome->run) continue;
            // A copy, because each kind puts its own length into the same text: "txlen: {len}"
            // becomes "txlen: 5" for a framed request and "txlen: 3" for authentication.
            std::vector<std::string> lines = outcome->lines;
            for (std::string &line : lines)
                replaceAll(line, "{len}", call == Call::kAuth ? "3" : "5");
            // The kind in front keeps the names apart, as in prop_bad_crc and bidi_bad_crc. The
            // empty list is beforeInit: request faults are all set after initWlcProto.
            rows.push_back({std::string(callName(call)) + "_" + fault.name,
                            {},
                            fault.faults,
                            call,
                            outcome->status,
                            lines,
                            outcome->deadline});
        }
    }
    for (const StatusFault &fault : statusFaults()) {
        rows.push_back({std::string(callName(fault.call)) + "_" + fault.name, fault.beforeInit, fault.faults,
                        fault.call, fault.status, fault.lines, Deadline::kKept});
    }
    return rows;
}

// Runs as a signal handler, possibly in the middle of an allocation or a print, so it uses nothing
// but write and _exit, which are allowed there.
void onHang(int) {
    static const char kMessage[] = "hang guard: the case ran too long\n";
    // The length leaves out the terminating null byte. The result is stored because some C
    // libraries mark write so that ignoring it draws a warning.
    ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    // Ends the process at once, without destructors or exit handlers, which could block on
    // whatever is hanging. The non-zero code marks the run as failed.
    _exit(1);
}

}  // namespace

// Built on the first call and kept until the process ends, so the reference stays valid and later
// calls return the same rows.
const std::vector<FaultRow> &faultMatrix() {
    static const std::vector<FaultRow> rows = buildMatrix();
    return rows;
}

// The result is the first part of a test name. A new enumerator needs a case here, since "?" is
// not a character that a parameterised test name may contain.
const char *callName(Call call) {
    switch (call) {
    case Call::kProp: return "prop";
    case Call::kBidi: return "bidi";
    case Call::kAuth: return "auth";
    case Call::kAuthStart: return "setAuthStart";
    case Call::kPresent: return "isDevicePresent";
    case Call::kPtmc: return "getPTMC";
    case Call::kAlignment: return "getWLCAlignment";
    case Call::kGetFeature: return "getFeature";
    case Call::kSetFeature: return "setFeature";
    case Call::kInfo: return "getWlcInfo";
    case Call::kFanLevel: return "getFanLevelHint";
    case Call::kQiId: return "setQiId";
    case Call::kFwUpdate: return "uploadFwUpdateData";
    }
    return "?";
}

// Covers the calls that send a message and wait for the pad's answer. setAuthStart is not among
// them, although it belongs to authentication too.
bool isPacedRequest(Call call) { return call == Call::kProp || call == Call::kBidi || call == Call::kAuth; }

// Makes one call with fixed arguments and returns its status for the row to judge. The outputs are
// checked here: on success against the simulator's values, on failure of a request against the
// markers set beforehand. A failed check is recorded without ending the call, so the caller still
// gets the status.
WlcStatus runCall(Call call) {
    // Two bytes make a frame of five with the header, the length byte and the checksum; that is
    // the 5 put in for "{len}".
    const uint8_t payload[] = {0x01, 0x02};
    // Sent without a frame, so the length written to txlen is its own 3.
    const uint8_t message[] = {0xa1, 0xa2, 0xa3};
    uint8_t response[16];
    // The marker differs from the first byte of both expected answers, so a copy made by mistake
    // shows up.
    memset(response, 0xee, sizeof response);
    // Goes in as the room in the buffer and comes back as the length of the answer, on success
    // only.
    size_t responseLength = sizeof response;
    WlcStatus status = WLC_OK;

    switch (call) {
    case Call::kProp:
    case Call::kBidi:
        status =
            call == Call::kProp
                ? sendPropRequest(0x05, payload, sizeof payload, response, &responseLength, kReceiveTimeoutMs)
                : sendBidiRequest(0x05, payload, sizeof payload, response, &responseLength);
        if (status == WLC_OK) {
            // The simulator echoes the payload. Building a string from pointer and length compares
            // the length and the bytes in one step.
            EXPECT_EQ(std::string(reinterpret_cast<char *>(response), responseLength), "\x01\x02");
        } else {
            EXPECT_EQ(responseLength, sizeof response) << "length kept on failure";
            EXPECT_EQ(response[0], 0xee) << "nothing copied on failure";
        }
        return status;
    case Call::kAuth:
        // 0x1b is 27, the highest type this call accepts.
        status =
            sendWpcAuthRequest(0x1b, message, sizeof message, response, &responseLength, kReceiveTimeoutMs);
        if (status == WLC_OK) {
            // The three bytes come back as they were sent, with no header or checksum around them.
            EXPECT_EQ(std::string(reinterpret_cast<char *>(response), responseLength), "\xa1\xa2\xa3");
        } else {
            EXPECT_EQ(responseLength, sizeof response) << "length kept on failure";
            EXPECT_EQ(response[0], 0xee) << "nothing copied on failure";
        }
        return status;
    case Call::kAuthStart: return setAuthStart();
    case Call::kPresent: {
        uint8_t type = 0;
        uint32_t value = 0;
        status = isDevicePresent(&type, &value);
        if (status == WLC_OK) {
            // Checked on success only, since the variable holds nothing useful after a failure.
            // The type that comes with it is not compared.
            EXPECT_EQ(value, 0x12345678u);
        }
        return status;
    }
    case Call::kPtmc: {
        uint32_t ptmc = 0;
        status = getPTMC(&ptmc);
        if (status == WLC_OK) {
            EXPECT_EQ(ptmc, 0x1234u);
        }
        return status;
    }
    case Call::kAlignment: {
        uint8_t state = 0;
        int8_t percentage = 0;
        int32_t x = 0, y = 0;
        status = getWLCAlignment(&state, &percentage, &x, &y);
        if (status == WLC_OK) {
            EXPECT_EQ(state, ALIGNMENT_STATE_OK);
        }
        return status;
    }
    case Call::kGetFeature: {
        // Starts at a value other than zero and is not compared afterwards: the row judges the
        // status alone.
        uint64_t value = 7;
        return getFeature(0x10, &value);
    }
    case Call::kSetFeature: return setFeature(0x10, 0x1);
    case Call::kInfo: {
        int32_t value = 0;
        status = getWlcInfo(WLC_INFO_QISPEC, &value);
        if (status == WLC_OK) {
            EXPECT_EQ(value, 13);
        }
        return status;
    }
    case Call::kFanLevel: {
        int32_t level = 0;
        status = getFanLevelHint(&level);
        if (status == WLC_OK) {
            EXPECT_EQ(level, 2);
        }
        return status;
    }
    case Call::kQiId: return setQiId(4660);
    case Call::kFwUpdate: {
        // The second group contains a negative number, so signed values pass through the upload
        // too.
        FwUpdateData record = {{1, 2, 3, 4, 5, 6}, {100, -2, 7, 8, 9, 10}};
        return uploadFwUpdateData(&record, 0);
    }
    }
    // Reached only with a value that is no enumerator, because each case above returns.
    return WLC_ERR_INVALID;
}

// Fills in the directories of the simulator that is running. They are not known when the table is
// built, so this has to wait until the simulator has started.
std::string expandPaths(const std::string &line, const SimHarness &sim) {
    std::string out = line;
    replaceAll(out, "{dev}", sim.deviceDir());
    replaceAll(out, "{psp}", sim.powerSupplyDir());
    return out;
}

// Keeps the number and the order of the lines, since the result is compared with the log as a
// whole.
std::vector<std::string> expandPaths(const std::vector<std::string> &lines, const SimHarness &sim) {
    std::vector<std::string> out;
    for (const std::string &line : lines)
        out.push_back(expandPaths(line, sim));
    return out;
}

namespace {

// Picks out the events that count for the timing checks: opening, reading or writing a file in one
// of the two driver directories. Other events in the trace are passed over.
bool isDriverAccess(const wlcsim::TraceEvent &event) {
    if (event.ev != "open" && event.ev != "read" && event.ev != "write") return false;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // "wireless/txlen" counts, a path that merely contains "wireless/" further on does not.
    return event.path.rfind("wireless/", 0) == 0 || event.path.rfind("battery/", 0) == 0;
}

}  // namespace

// Takes the last matching entry in list order, not the greatest time, so the events must be in the
// order they happened. Returns -1 if there is none, which the caller has to check before it
// calculates a gap.
long long lastDriverAccessNs(const std::vector<wlcsim::TraceEvent> &events) {
    long long last = -1;
    for (const wlcsim::TraceEvent &event : events) {
        if (isDriverAccess(event)) last = event.tsNs;
    }
    return last;
}

// Skips wpc_ready, because the readiness check is not held back by the pacing. Counting it would
// make a request that did wait look as if it had started at once. Returns -1 if no paced access is
// found.
long long firstPacedAccessNs(const std::vector<wlcsim::TraceEvent> &events) {
    for (const wlcsim::TraceEvent &event : events) {
        if (isDriverAccess(event) && event.attr != "wpc_ready") return event.tsNs;
    }
    return -1;
}

// Must be called in the process it is to guard, because a child made by fork does not inherit a
// pending alarm. A process has only one alarm, so a second call replaces the first limit.
void armHangGuard(unsigned seconds, const std::string &what) {
    // The handler can only write a fixed text; name the case now.
    fprintf(stderr, "hang guard: %s, %u s\n", what.c_str(), seconds);
    // Installed before the alarm is set: without a handler, SIGALRM would end the process with no
    // message.
    signal(SIGALRM, onHang);
    alarm(seconds);
}

// The alarm is cancelled first. In the opposite order, a signal arriving in between would meet the
// default action and kill a case that had just finished.
void disarmHangGuard() {
    alarm(0);
    signal(SIGALRM, SIG_DFL);
}

}  // namespace wlctest
