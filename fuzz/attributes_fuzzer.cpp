// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Whole request and status paths of the exported functions against a
// driver directory whose attribute files the input writes, the way a faulty
// driver or a hostile pad would shape them.
//
// Input: records of [field][length][length bytes], the last one possibly
// cut short; the field is taken modulo kFieldCount.
//   0..22  content of the attribute of that index in kAttributes (exact
//          bytes); an attribute without a record holds a sane default
//   23     bitmask over kAttributes: these attributes are absent
//   24     bitmask over kAttributes: these are directories (exist, but every
//          open for writing fails and every read fails)
//   25     operations: mask (2 bytes, bits as in Op), frame type, receive
//          timeout (signed, x100 ms), capacity (2 bytes: bits 13..0 the
//          capacity, bit 14 no response buffer, bit 15 no responseLength),
//          answer fix-ups (Fix), authentication type selector, then the
//          request payload
//   26     poll script: what each done-flag wait sees, one byte per wait
//          (PollStep, taken modulo 5); an exhausted script times out
//
// The executable is linked with --wrap=nanosleep --wrap=poll: the pacing
// sleep returns at once after checking that it never exceeds the 250 ms
// gap, and each poll() of a done flag follows the script instead of
// blocking. The library's own code is unchanged.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framing/packet_frame.h"
#include "wire/driver_attributes.h"
#include "wlcproto.h"

using namespace wlc;

namespace {

// The library's attributes, in the order of the tools' table (libs/wire)
// without the battery's second place of fan_level, which the library only
// falls back to; the index is the content field and the bit in the absent
// and directory masks.
constexpr size_t kAttributeCount = [] {
    size_t count = 0;
    for (const wire::DriverAttribute &a : wire::kDriverAttributes)
        count += wire::isSecondPlace(a) ? 0 : 1;
    return count;
}();
// The field numbers of the input (above) and fuzz/make_corpus.py count them.
static_assert(kAttributeCount == 23, "an attribute more or less renumbers the corpus's fields");
constexpr std::array<const wire::DriverAttribute *, kAttributeCount> kAttributes = [] {
    std::array<const wire::DriverAttribute *, kAttributeCount> list{};
    size_t at = 0;
    for (const wire::DriverAttribute &a : wire::kDriverAttributes)
        if (!wire::isSecondPlace(a)) list[at++] = &a;
    return list;
}();

constexpr size_t indexOf(std::string_view role) {
    for (size_t i = 0; i < kAttributeCount; ++i)
        if (role == kAttributes[i]->role) return i;
    return kAttributeCount;
}
constexpr size_t kRxdata = indexOf("rxdata");
constexpr size_t kTxdata = indexOf("txdata");
constexpr size_t kRxlen = indexOf("rxlen");
constexpr size_t kTxlen = indexOf("txlen");
constexpr size_t kStream = indexOf("stream");
constexpr size_t kAuthtype = indexOf("authtype");
constexpr size_t kFeatures = indexOf("features");
constexpr size_t kCcreset = indexOf("ccreset");
constexpr size_t kFwUpdate = indexOf("fwupdate_data");
constexpr size_t kQiid = indexOf("qiid");
static_assert(std::max({kRxdata, kTxdata, kRxlen, kTxlen, kStream, kAuthtype, kFeatures, kCcreset, kFwUpdate,
                        kQiid}) < kAttributeCount,
              "an attribute the checks below name is not in the table");

struct DefaultText {
    const char *role;
    const char *text;  // null: made from the input (below)
};
// What an attribute without a record holds; one not named here is empty.
const DefaultText kDefaultTexts[] = {
    {"rxdata", nullptr},  // a good answer frame
    {"rxlen", nullptr},   // the size of rxdata
    {"rxdone", "1\n"},        {"txdone", "1\n"},     {"serial_number", "12345678\n"},
    {"alignment", "OK\n"},    {"fan_level", "2\n"},  {"features", "10:1\n"},
    {"wpc_ready", "1\n"},     {"ptmc_id", "1234\n"}, {"compatibility", "1\n"},
    {"qispec", "13\n"},       {"maxpower", "15\n"},  {"negopower", "10\n"},
    {"txlimitreason", "0\n"},
};

const char *defaultText(size_t index) {
    for (const DefaultText &d : kDefaultTexts)
        if (std::string_view(d.role) == kAttributes[index]->role) return d.text;
    return "";
}

constexpr size_t kAbsentField = kAttributeCount;
constexpr size_t kDirectoryField = kAttributeCount + 1;
constexpr size_t kOpsField = kAttributeCount + 2;
constexpr size_t kPollField = kAttributeCount + 3;
constexpr size_t kFieldCount = kAttributeCount + 4;

enum Op : uint16_t {
    kOpProp = 1 << 0,
    kOpBidi = 1 << 1,
    kOpAuth = 1 << 2,
    kOpAuthStart = 1 << 3,
    kOpPresent = 1 << 4,
    kOpPtmc = 1 << 5,
    kOpAlignment = 1 << 6,
    kOpGetFeature = 1 << 7,
    kOpSetFeature = 1 << 8,
    kOpInfo = 1 << 9,
    kOpFanLevel = 1 << 10,
    kOpQiId = 1 << 11,
    kOpFwUpdate = 1 << 12,
};

enum Fix : uint8_t {
    kFixSequence = 1 << 0,  // give rxdata the sequence number of the request
    kFixCrc = 1 << 1,       // then make its CRC byte right
    kLongAuth = 1 << 2,     // authentication message of WLC_BUFFER_SIZE + 1
    kNullData = 1 << 3,     // a null payload pointer with the payload's length
};

enum PollStep { kStepTimeout, kStepWake, kStepInterrupt, kStepRaise, kStepFail, kStepCount };

struct Input {
    std::vector<uint8_t> content[kAttributeCount];
    bool given[kAttributeCount] = {};
    uint32_t absent = 0;
    uint32_t directory = 0;
    uint16_t ops = 0xFFFF;
    uint8_t type = 5;
    int32_t timeoutMs = 1000;
    uint16_t capacity = WLC_BUFFER_SIZE;
    uint8_t fix = kFixSequence | kFixCrc;
    uint8_t authSelector = 0;
    std::vector<uint8_t> payload = {0x01, 0x02};
    std::vector<uint8_t> pollScript;
};

std::string gRoot;
std::string gDeviceDir;
std::string gPowerSupplyDir;

// Scripted done-flag waits; only armed while a request runs.
bool gPollArmed = false;
const std::vector<uint8_t> *gPollScript = nullptr;
size_t gPollStep = 0;

[[noreturn]] void fail(const char *what) {
    // Kept in the crash's stack trace; stderr may be closed by -close_fd_mask.
    static const char *volatile reason;
    reason = what;
    (void)reason;
    abort();
}
void require(bool condition, const char *what) {
    if (!condition) fail(what);
}

std::string pathOf(size_t index) {
    const wire::DriverAttribute &a = *kAttributes[index];
    return (a.directory == wire::Directory::kPowerSupply ? gPowerSupplyDir : gDeviceDir) + "/" + a.file;
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    require(fd >= 0, "cannot create attribute file");
    if (!bytes.empty())
        require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "short write");
    close(fd);
}

std::vector<uint8_t> readBytes(const std::string &path) {
    std::vector<uint8_t> bytes;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    uint8_t chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    close(fd);
    return bytes;
}

std::string readText(size_t index) {
    std::vector<uint8_t> bytes = readBytes(pathOf(index));
    return std::string(bytes.begin(), bytes.end());
}

bool isPlainFile(size_t index, const Input &in) {
    return (in.absent & (1u << index)) == 0 && (in.directory & (1u << index)) == 0;
}

size_t openDescriptorCount() {
    size_t count = 0;
    DIR *dir = opendir("/proc/self/fd");
    require(dir != nullptr, "no /proc/self/fd");
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

uint32_t readMask(const std::vector<uint8_t> &bytes) {
    uint32_t mask = 0;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i)
        mask |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return mask & ((1u << kAttributeCount) - 1);
}

void parseOps(const std::vector<uint8_t> &b, Input &in) {
    if (b.size() >= 2) in.ops = static_cast<uint16_t>(b[0] | (b[1] << 8));
    if (b.size() >= 3) in.type = b[2];
    if (b.size() >= 4) in.timeoutMs = static_cast<int8_t>(b[3]) * 100;
    if (b.size() >= 6) in.capacity = static_cast<uint16_t>(b[4] | (b[5] << 8));
    if (b.size() >= 7) in.fix = b[6];
    if (b.size() >= 8) in.authSelector = b[7];
    if (b.size() >= 8) in.payload.assign(b.begin() + 8, b.end());
}

Input parse(const uint8_t *data, size_t size) {
    Input in;
    size_t at = 0;
    while (at < size) {
        const size_t field = data[at] % kFieldCount;
        const size_t length = at + 1 < size ? data[at + 1] : 0;
        const size_t start = at + 2 < size ? at + 2 : size;
        const size_t end = start + length < size ? start + length : size;
        std::vector<uint8_t> bytes(data + start, data + end);
        at = end > at + 2 ? end : at + 2;

        if (field < kAttributeCount) {
            in.content[field] = bytes;
            in.given[field] = true;
        } else if (field == kAbsentField) {
            in.absent = readMask(bytes);
        } else if (field == kDirectoryField) {
            in.directory = readMask(bytes);
        } else if (field == kOpsField) {
            parseOps(bytes, in);
        } else if (field == kPollField) {
            in.pollScript = bytes;
        }
    }
    if (!in.given[kRxdata]) {
        // A good answer of the frame's type; its sequence is fixed up below.
        in.content[kRxdata] = {static_cast<uint8_t>(in.type & 0x1F), 3, 0xAA, 0xBB, 0xCC, 0};
        in.fix |= kFixSequence | kFixCrc;
    }
    for (size_t i = 0; i < kAttributeCount; ++i) {
        const char *text = defaultText(i);
        if (in.given[i] || text == nullptr) continue;
        in.content[i].assign(text, text + strlen(text));
    }
    return in;
}

void removeAttribute(const std::string &path) {
    if (unlink(path.c_str()) != 0 && errno == EISDIR) rmdir(path.c_str());
}

std::vector<uint8_t> rxlenFor(const Input &in) {
    if (in.given[kRxlen]) return in.content[kRxlen];
    std::string text = std::to_string(in.content[kRxdata].size()) + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

void layOut(const Input &in) {
    for (size_t i = 0; i < kAttributeCount; ++i) {
        const std::string path = pathOf(i);
        removeAttribute(path);
        if (in.absent & (1u << i)) {
            // A link into a directory that does not exist: absent for
            // access() and every open, and an open for writing cannot
            // create it, just as on sysfs.
            const std::string nowhere = gRoot + "/nowhere/" + kAttributes[i]->file;
            require(symlink(nowhere.c_str(), path.c_str()) == 0, "cannot make absent attribute");
            continue;
        }
        if (in.directory & (1u << i)) {
            require(mkdir(path.c_str(), 0755) == 0, "cannot make directory attribute");
            continue;
        }
        writeBytes(path, i == kRxlen ? rxlenFor(in) : in.content[i]);
    }
}

void resetWritten(const Input &in) {
    for (size_t index : {kTxdata, kTxlen, kStream, kAuthtype, kCcreset}) {
        if (isPlainFile(index, in)) writeBytes(pathOf(index), {});
    }
}

// The answer in rxdata as the pad would send it to the next framed request:
// the library builds its frame with the sequence number after the current
// one. Building a frame here only advances the counter, as any request does.
std::vector<uint8_t> fixAnswer(const Input &in, uint8_t *nextSequence) {
    uint8_t probe[kFrameOverhead];
    size_t length = 0;
    require(prepareOrvelPacket(0, nullptr, &length, probe) == WLC_OK, "probe frame refused");
    *nextSequence = static_cast<uint8_t>(((probe[0] >> 5) + 1) % 8);

    std::vector<uint8_t> answer = in.content[kRxdata];
    if (!answer.empty() && (in.fix & kFixSequence)) {
        answer[0] = static_cast<uint8_t>((answer[0] & 0x1F) | (*nextSequence << 5));
    }
    if (answer.size() >= 2 && (in.fix & kFixCrc)) {
        const size_t crcAt = static_cast<size_t>(answer[1]) + 2;
        if (crcAt < answer.size())
            answer[crcAt] = crc8(kFrameCrcInit, answer.data(), static_cast<uint32_t>(crcAt));
    }
    if (isPlainFile(kRxdata, in)) writeBytes(pathOf(kRxdata), answer);
    return answer;
}

struct Response {
    std::vector<uint8_t> buffer;
    size_t capacity;
    size_t length;
    uint8_t *pointer() { return buffer.data(); }
};

// A response buffer of exactly the capacity, so ASan sees a copy past it.
Response makeResponse(const Input &in) {
    Response r;
    r.capacity = in.capacity & 0x3FFF;
    r.buffer.assign(r.capacity == 0 ? 1 : r.capacity, 0x5A);
    r.length = r.capacity;
    return r;
}

bool noResponse(const Input &in) { return (in.capacity & 0x4000) != 0; }
bool noResponseLength(const Input &in) { return (in.capacity & 0x8000) != 0; }

const uint8_t *payloadPointer(const Input &in) {
    if (in.fix & kNullData) return nullptr;
    return in.payload.empty() ? nullptr : in.payload.data();
}

void checkTimeoutReset(WlcStatus status, const Input &in, const std::vector<uint8_t> &answer) {
    if (status != WLC_ERR_TIMEOUT || !isPlainFile(kCcreset, in)) return;
    const bool padCode =
        answer.size() >= 3 && (answer[0] & 0x1F) == kErrorFrameType && answer[2] == WLC_ERR_TIMEOUT;
    require(padCode || readText(kCcreset) == "1", "time-out without a channel reset");
}

// What the library put in txdata and txlen for a request that got its
// answer: exactly the frame (or message) and its length in hex.
void checkSent(const Input &in, const std::vector<uint8_t> &expected) {
    if (isPlainFile(kTxdata, in)) require(readBytes(pathOf(kTxdata)) == expected, "txdata differs");
    if (isPlainFile(kTxlen, in)) {
        char text[32];
        snprintf(text, sizeof text, "%zx", expected.size());
        require(readText(kTxlen) == text, "txlen differs");
    }
}

std::vector<uint8_t> expectedFrame(const Input &in, uint8_t sequence) {
    std::vector<uint8_t> frame = {static_cast<uint8_t>((sequence << 5) | in.type),
                                  static_cast<uint8_t>(in.payload.size())};
    frame.insert(frame.end(), in.payload.begin(), in.payload.end());
    frame.push_back(crc8(kFrameCrcInit, frame.data(), static_cast<uint32_t>(frame.size())));
    return frame;
}

void framedRequest(const Input &in, bool bidi) {
    resetWritten(in);
    uint8_t sequence = 0;
    const std::vector<uint8_t> answer = fixAnswer(in, &sequence);
    Response r = makeResponse(in);
    uint8_t *response = noResponse(in) ? nullptr : r.pointer();
    size_t *responseLength = noResponseLength(in) ? nullptr : &r.length;

    gPollArmed = true;
    const WlcStatus status =
        bidi ? sendBidiRequest(in.type, payloadPointer(in), in.payload.size(), response, responseLength)
             : sendPropRequest(in.type, payloadPointer(in), in.payload.size(), response, responseLength,
                               in.timeoutMs);
    gPollArmed = false;

    require(status >= 0 && status <= 255, "status out of range");
    checkTimeoutReset(status, in, answer);
    if (isPlainFile(kAuthtype, in)) require(readText(kAuthtype).empty(), "framed request wrote authtype");
    if (bidi && isPlainFile(kStream, in))
        require(readText(kStream).empty(), "bidirectional request wrote stream");
    if (status != WLC_OK || response == nullptr || responseLength == nullptr) {
        require(r.length == r.capacity, "responseLength changed without a copy");
        if (status != WLC_OK) return;
    }
    // An accepted answer came from a frame the library sent, type and
    // payload as given, and is a frame that passes the check.
    require(in.type <= 31 && in.payload.size() <= WLC_MAX_FRAME_PAYLOAD, "bad request accepted");
    require((in.fix & kNullData) == 0 || in.payload.empty(), "null payload accepted");
    checkSent(in, expectedFrame(in, sequence));
    if (!bidi && isPlainFile(kStream, in)) require(readText(kStream) == "3", "stream not 3");
    require(answer.size() >= 3 && (answer[0] >> 5) == sequence && (answer[0] & 0x1F) != kErrorFrameType,
            "answer of another request accepted");
    const size_t n = answer[1];
    require(n + 3 <= answer.size(), "answer shorter than its length byte");
    if (response != nullptr && responseLength != nullptr) {
        require(r.length == n && n <= r.capacity, "wrong response length");
        require(memcmp(response, answer.data() + 2, n) == 0, "wrong response payload");
    }
}

int32_t authType(uint8_t selector) {
    switch (selector % 5) {
    case 0: return 25;
    case 1: return 26;
    case 2: return 27;
    case 3: return 24;
    default: return 0x119;
    }
}

void authRequest(const Input &in) {
    resetWritten(in);
    const std::vector<uint8_t> answer = in.content[kRxdata];
    if (isPlainFile(kRxdata, in)) writeBytes(pathOf(kRxdata), answer);
    std::vector<uint8_t> message = in.payload;
    if (in.fix & kLongAuth) message.assign(WLC_BUFFER_SIZE + 1, 0x42);
    const uint8_t *data = (in.fix & kNullData) ? nullptr : (message.empty() ? nullptr : message.data());
    Response r = makeResponse(in);
    uint8_t *response = noResponse(in) ? nullptr : r.pointer();
    size_t *responseLength = noResponseLength(in) ? nullptr : &r.length;
    const int32_t type = authType(in.authSelector);

    gPollArmed = true;
    const WlcStatus status =
        sendWpcAuthRequest(type, data, message.size(), response, responseLength, in.timeoutMs);
    gPollArmed = false;

    require(status == WLC_OK || status == WLC_ERR_INVALID || status == WLC_ERR_IO ||
                status == WLC_ERR_NOT_FOUND || status == WLC_ERR_TIMEOUT || status == WLC_ERR_BUSY ||
                status == WLC_ERR_NOT_SUPPORTED,
            "undocumented authentication status");
    checkTimeoutReset(status, in, {});
    if (status != WLC_OK || response == nullptr) {
        require(r.length == r.capacity, "responseLength changed without a copy");
        if (status != WLC_OK) return;
    }
    require(type >= 25 && type <= 27 && responseLength != nullptr, "bad request accepted");
    require(message.size() <= WLC_BUFFER_SIZE && (data != nullptr || message.empty()),
            "bad message accepted");
    checkSent(in, message);
    if (isPlainFile(kAuthtype, in)) require(readText(kAuthtype) == "1", "authtype not 1");
    if (isPlainFile(kStream, in)) require(readText(kStream) == "1", "stream not 1");
    if (response != nullptr) {
        require(r.length >= 1 && r.length <= r.capacity && r.length <= answer.size(), "wrong answer length");
        require(memcmp(response, answer.data(), r.length) == 0, "wrong answer bytes");
    }
}

void statusReads(const Input &in) {
    if (in.ops & kOpPresent) {
        uint8_t type = 0xEE;
        uint32_t value = 0xDEADBEEF;
        WlcStatus s = isDevicePresent(&type, &value);
        require(s == WLC_OK || s == WLC_ERR_IO, "isDevicePresent status");
        if (s != WLC_OK) require(type == 0xEE && value == 0xDEADBEEF, "isDevicePresent wrote on failure");
        if (s == WLC_OK && value == 0) require(type == 7, "type of serial 0");
    }
    if (in.ops & kOpPtmc) {
        uint32_t ptmc = 0xDEADBEEF;
        WlcStatus s = getPTMC(&ptmc);
        require(s == WLC_OK || s == WLC_ERR_IO, "getPTMC status");
        if (s != WLC_OK) require(ptmc == 0xDEADBEEF, "getPTMC wrote on failure");
    }
    if (in.ops & kOpAlignment) {
        uint8_t state = 0xEE;
        int8_t percentage = 0x55;
        int32_t x = 0x5555, y = 0x5555;
        WlcStatus s = getWLCAlignment(&state, &percentage, &x, &y);
        require(s == WLC_OK || s == WLC_ERR_INVALID || s == WLC_ERR_IO || s == WLC_ERR_NOT_FOUND,
                "alignment status");
        require(state <= ALIGNMENT_STATE_NONE, "alignment state out of range");
        if (s != WLC_OK) {
            require(state == ALIGNMENT_STATE_NONE && percentage == -1 && x == -1 && y == -1,
                    "alignment outputs on failure");
        } else {
            // One kind of reading at a time.
            const int kinds = (percentage != -1) + (x != -1 || y != -1);
            require(kinds <= 1, "alignment filled two kinds of reading");
        }
    }
    if (in.ops & kOpGetFeature) {
        for (uint64_t id : {UINT64_C(0x10), UINT64_C(0), UINT64_MAX}) {
            uint64_t value = 0xDEADBEEF;
            WlcStatus s = getFeature(id, &value);
            require(s == WLC_OK || s == WLC_ERR_INVALID || s == WLC_ERR_IO || s == WLC_ERR_NOT_FOUND,
                    "getFeature status");
            if (s != WLC_OK) require(value == 0xDEADBEEF, "getFeature wrote on failure");
        }
    }
    if (in.ops & kOpInfo) {
        for (WlcInfoId index = 0; index <= 6; ++index) {
            int32_t value = 0x5A5A5A5A;
            WlcStatus s = getWlcInfo(index == 6 ? UINT32_MAX : index, &value);
            require(s == WLC_OK || s == WLC_ERR_INVALID || s == WLC_ERR_NOT_SUPPORTED, "getWlcInfo status");
            if (index >= 5) require(s == WLC_ERR_NOT_SUPPORTED, "info index above 4 accepted");
            if (s != WLC_OK) require(value == 0x5A5A5A5A, "getWlcInfo wrote on failure");
        }
    }
    if (in.ops & kOpFanLevel) {
        int32_t level = 0x5A5A5A5A;
        WlcStatus s = getFanLevelHint(&level);
        require(s == WLC_OK || s == WLC_ERR_INVALID || s == WLC_ERR_IO || s == WLC_ERR_NOT_FOUND,
                "fan level status");
        if (s != WLC_OK) require(level == 0x5A5A5A5A, "getFanLevelHint wrote on failure");
    }
}

uint64_t payloadWord(const Input &in, size_t at) {
    uint64_t word = 0;
    for (size_t i = 0; i < 8 && at + i < in.payload.size(); ++i)
        word |= static_cast<uint64_t>(in.payload[at + i]) << (8 * i);
    return word;
}

void controlWrites(const Input &in) {
    if (in.ops & kOpAuthStart) {
        WlcStatus s = setAuthStart();
        require(s == WLC_OK || s == WLC_ERR_IO || s == WLC_ERR_BUSY, "setAuthStart status");
    }
    if (in.ops & kOpSetFeature) {
        const uint64_t id = payloadWord(in, 0), value = payloadWord(in, 8);
        WlcStatus s = setFeature(id, value);
        require(s == WLC_OK || s == WLC_ERR_INVALID || s == WLC_ERR_IO || s == WLC_ERR_NOT_FOUND,
                "setFeature status");
        if (s == WLC_OK && isPlainFile(kFeatures, in)) {
            char text[48];
            snprintf(text, sizeof text, "%" PRIx64 ":%" PRIx64, id, value);
            require(readText(kFeatures) == text, "features text differs");
        }
    }
    if (in.ops & kOpQiId) {
        const uint16_t id = static_cast<uint16_t>(payloadWord(in, 0));
        WlcStatus s = setQiId(id);
        require(s == WLC_OK || s == WLC_ERR_IO, "setQiId status");
        if (s == WLC_OK) require(readText(kQiid) == std::to_string(id), "qiid text differs");
    }
    if (in.ops & kOpFwUpdate) {
        FwUpdateData record;
        memset(&record, 0, sizeof record);
        for (size_t i = 0; i < 6; ++i)
            record.bytes[i] = i < in.payload.size() ? in.payload[i] : 0;
        for (size_t i = 0; i < 6; ++i)
            record.words[i] = static_cast<int32_t>(payloadWord(in, 6 + 4 * i));
        const uint32_t flags = in.type;
        WlcStatus s = uploadFwUpdateData(&record, flags);
        require(s == WLC_OK || s == WLC_ERR_IO, "uploadFwUpdateData status");
        if (s == WLC_OK) {
            const std::string text = readText(kFwUpdate);
            const size_t numbers = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), ' '));
            require(numbers == ((flags & WLC_FWUPDATE_LONG) ? 12u : 8u), "fwupdate form differs");
        }
    }
}

void removeTree() {
    if (gRoot.empty()) return;
    std::string command = "rm -rf '" + gRoot + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", gRoot.c_str());
}

}  // namespace

// Pacing sleeps: never longer than the request gap, and not taken.
extern "C" int __real_nanosleep(const struct timespec *request, struct timespec *remaining);
extern "C" int __wrap_nanosleep(const struct timespec *request, struct timespec *remaining) {
    require(
        request != nullptr && request->tv_sec >= 0 && request->tv_nsec >= 0 && request->tv_nsec < 1000000000L,
        "malformed sleep");
    const int64_t ms = static_cast<int64_t>(request->tv_sec) * 1000 + request->tv_nsec / 1000000;
    require(ms <= 250, "pacing sleep longer than the gap");
    if (remaining != nullptr) *remaining = timespec{};
    return 0;
}

// Done-flag waits follow the input's script while a request runs.
extern "C" int __real_poll(struct pollfd *fds, nfds_t count, int timeout);
extern "C" int __wrap_poll(struct pollfd *fds, nfds_t count, int timeout) {
    if (!gPollArmed) return __real_poll(fds, count, timeout);
    require(count == 1 && fds[0].events == (POLLPRI | POLLERR) && fds[0].revents == 0,
            "poll entry not re-armed");
    require(fcntl(fds[0].fd, F_GETFD) >= 0, "poll on a closed descriptor");
    if (gPollScript == nullptr || gPollStep >= gPollScript->size()) return 0;
    switch ((*gPollScript)[gPollStep++] % kStepCount) {
    case kStepTimeout: return 0;
    case kStepWake: fds[0].revents = POLLPRI; return 1;
    case kStepInterrupt: errno = EINTR; return -1;
    case kStepRaise: {
        // The driver sets the flag, then signals.
        std::string link = "/proc/self/fd/" + std::to_string(fds[0].fd);
        int fd = open(link.c_str(), O_WRONLY | O_TRUNC);
        if (fd >= 0) {
            if (write(fd, "1\n", 2) != 2) fail("cannot raise flag");
            close(fd);
        }
        fds[0].revents = POLLPRI | POLLERR;
        return 1;
    }
    default: errno = EINVAL; return -1;
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("WLCPROTO_LOG_LEVEL", "verbose", 0);
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/wlcproto-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    require(mkdtemp(name.data()) != nullptr, "mkdtemp");
    gRoot = name.data();
    gPowerSupplyDir = gRoot + "/wireless";
    gDeviceDir = gPowerSupplyDir + "/device";
    const std::string battery = gRoot + "/battery";
    for (const std::string &dir : {gPowerSupplyDir, gDeviceDir, battery}) {
        require(mkdir(dir.c_str(), 0755) == 0, "mkdir");
    }
    atexit(removeTree);
    // The device directory's fan_level exists at set-up, so that path is
    // the one kept.
    writeBytes(gDeviceDir + "/fan_level", {'2', '\n'});
    setenv("VENDOR_VELTRA_WLC_DEV_DIR", gDeviceDir.c_str(), 1);
    setenv("VENDOR_VELTRA_WLC_PSP_DIR", gPowerSupplyDir.c_str(), 1);
    setenv("VENDOR_VELTRA_BATT_PSP_DIR", battery.c_str(), 1);
    require(initWlcProto() == 0, "initWlcProto");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Input in = parse(data, size);
    layOut(in);
    gPollScript = &in.pollScript;
    gPollStep = 0;

    const size_t descriptors = openDescriptorCount();
    statusReads(in);
    if (in.ops & kOpProp) framedRequest(in, false);
    if (in.ops & kOpBidi) framedRequest(in, true);
    if (in.ops & kOpAuth) authRequest(in);
    controlWrites(in);
    require(openDescriptorCount() == descriptors, "descriptor left open");

    gPollScript = nullptr;
    return 0;
}
