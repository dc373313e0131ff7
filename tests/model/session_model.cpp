// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "session_model.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <sstream>

#include "wire/frame.h"
#include "wlcproto.h"

namespace wlcmodel {
namespace {

// Read in both directions: toLine looks a call up with at(), which throws for a value without an
// entry, and parseLine scans the texts. A new Call therefore needs an entry here, and its text
// must be unique and free of spaces, since parseLine splits a line at whitespace.
const std::map<Call, const char *> kCallNames = {
    {Call::Prop, "prop"},       {Call::Bidi, "bidi"}, {Call::Auth, "auth"},
    {Call::Present, "present"}, {Call::Info, "info"}, {Call::QiId, "qiid"},
    {Call::Unbind, "unbind"},   {Call::Bind, "bind"}, {Call::Reinit, "reinit"},
};

// These texts are part of the session line format, so renaming one makes parseLine refuse lines
// saved under the old name, such as those in the FoundSequences test.
const std::map<Pad, const char *> kPadNames = {
    {Pad::Answer, "answer"},
    {Pad::Late, "late"},
    {Pad::ErrorFrame, "error_frame"},
    {Pad::WrongSeq, "wrong_seq"},
    {Pad::BadCrc, "bad_crc"},
    {Pad::ShortFrame, "short_frame"},
    {Pad::RefuseBusy, "refuse_busy"},
    {Pad::RefuseNotSupported, "refuse_not_supported"},
    {Pad::Spurious, "spurious"},
    {Pad::NotReady, "not_ready"},
    {Pad::MissingStream, "missing_stream"},
    {Pad::MissingWpcReady, "missing_wpc_ready"},
    {Pad::MissingRxdata, "missing_rxdata"},
    {Pad::MissingAuthtype, "missing_authtype"},
    {Pad::GoneAtTxlen, "gone_at_txlen"},
    {Pad::GoneAtRxdone, "gone_at_rxdone"},
    {Pad::GoneAtRxlen, "gone_at_rxlen"},
    {Pad::GoneInWait, "gone_in_wait"},
};

std::string buildFrame(int type, uint8_t sequence, const std::string &payload) {
    return wire::buildFrame(static_cast<uint8_t>(type), sequence, payload);
}

// Declared apart from its definition because GCC does not take the attribute on a definition. With
// it the compiler checks each call's arguments against the format string.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    // Output beyond 255 characters is cut. Lines that carry a path are joined as strings instead,
    // so a long mount point does not run into this limit.
    char buf[256];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::string hex(const std::string &bytes) {
    std::string out;
    // Unsigned, so that byte 0xff prints as "ff"; a signed char would be widened to a negative int
    // and print as "ffffffff".
    for (unsigned char b : bytes)
        out += format("%02x", b);
    return out;
}

// The inverse of hex: "0a0b" gives the two bytes 0x0a 0x0b, and an empty text gives an empty
// payload and true. Once a bad pair is met, the bytes before it stay in *out.
bool unhex(const std::string &text, std::string *out) {
    if (text.size() % 2) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char *end = nullptr;
        std::string two = text.substr(i, 2);
        long v = strtol(two.c_str(), &end, 16);
        if (*end) return false;
        *out += static_cast<char>(v);
    }
    return true;
}

}  // namespace

const char *padName(Pad pad) { return kPadNames.at(pad); }

// Writes every field, also those the call ignores, so that a parsed line gives back the same Op.
std::string toLine(const Op &op) {
    std::ostringstream line;
    line << kCallNames.at(op.call) << " type=" << op.type << " payload=" << hex(op.payload)
         << " cap=" << op.capacity << " timeout=" << op.timeoutMs << " pad=" << padName(op.pad)
         << " arg=" << op.arg;
    return line.str();
}

// The call name must come first; the key=value words may follow in any order. A key left out keeps
// the value *op already has, so callers pass a fresh Op to get the defaults. When it returns
// false, *op may be partly filled.
bool parseLine(const std::string &line, Op *op) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) return false;
    bool known = false;
    for (const auto &c : kCallNames)
        if (word == c.second) {
            op->call = c.first;
            known = true;
        }
    if (!known) return false;
    while (in >> word) {
        size_t eq = word.find('=');
        if (eq == std::string::npos) return false;
        std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        if (key == "payload") {
            if (!unhex(value, &op->payload)) return false;
        } else if (key == "pad") {
            known = false;
            for (const auto &p : kPadNames)
                if (value == p.second) {
                    op->pad = p.first;
                    known = true;
                }
            if (!known) return false;
        } else {
            char *end = nullptr;
            long v = strtol(value.c_str(), &end, 10);
            // The empty test is needed besides *end: on "" strtol converts nothing and leaves end
            // at the terminator, which would pass as the number 0.
            if (value.empty() || *end) return false;
            if (key == "type")
                op->type = static_cast<int>(v);
            else if (key == "cap")
                op->capacity = static_cast<int>(v);
            else if (key == "timeout")
                op->timeoutMs = static_cast<int>(v);
            else if (key == "arg")
                op->arg = static_cast<int>(v);
            else
                return false;
        }
    }
    return true;
}

std::vector<std::string> padCommands(const Op &op) {
    switch (op.pad) {
    case Pad::Answer: return {};
    // Long after the wait (the channel reset then cancels it), with room for
    // a loaded machine.
    case Pad::Late: return {"delay rxdone " + std::to_string(op.timeoutMs + 2000)};
    case Pad::ErrorFrame: return {"fault error_frame " + std::to_string(op.arg)};
    case Pad::WrongSeq: return {"fault wrong_seq"};
    case Pad::BadCrc: return {"fault bad_crc"};
    case Pad::ShortFrame: return {"fault bad_length"};
    case Pad::RefuseBusy: return {"fault refuse txlen EBUSY"};
    case Pad::RefuseNotSupported: return {"fault refuse txlen EOPNOTSUPP"};
    // The answer comes within the first wait, whatever the wakes before it.
    case Pad::Spurious:
        // Half of the wait, for example 40 ms of an 80 ms timeout.
        return {"delay rxdone " + std::to_string(op.timeoutMs / 2),
                "fault spurious_rxdone " + std::to_string(op.arg)};
    case Pad::NotReady: return {"fault wpc_not_ready"};
    case Pad::MissingStream: return {"fault missing stream"};
    case Pad::MissingWpcReady: return {"fault missing wpc_ready"};
    case Pad::MissingRxdata: return {"fault missing rxdata"};
    case Pad::MissingAuthtype: return {"fault missing authtype"};
    case Pad::GoneAtTxlen: return {"unbind on-open txlen"};
    case Pad::GoneAtRxdone: return {"unbind on-open rxdone"};
    case Pad::GoneAtRxlen: return {"unbind on-open rxlen"};
    // The long delay keeps the answer from arriving before the unbind has taken effect.
    case Pad::GoneInWait: return {"delay rxdone 5000", "unbind on-poll rxdone"};
    }
    // The switch has no default, so that a compiler warning can point out a Pad without a case.
    return {};
}

SessionModel::SessionModel(std::string mountPoint) : mount_(std::move(mountPoint)) {}

// A move changes this directory and leaves pspDir alone, which is why step judges Present by
// bound_ and the calls that use the device directory by devGone().
std::string SessionModel::devDir() const {
    return mount_ + (moved_ ? "/wireless/elsewhere" : "/wireless/device");
}

std::string SessionModel::pspDir() const { return mount_ + "/wireless"; }

Prediction SessionModel::step(const Op &op) {
    Prediction p;
    switch (op.call) {
    case Call::Prop: p = prop(op); break;
    case Call::Bidi: p = bidi(op); break;
    case Call::Auth: p = auth(op); break;
    case Call::Present:
        if (!bound_) {
            p.status = WLC_ERR_IO;
            p.lines = {"E/wlcproto: Failed to open " + pspDir() +
                       "/serial_number, err 2: No such file or directory"};
        }
        break;
    case Call::Info: {
        static const int32_t kValues[] = {13, 1, 15, 10, 0};  // the simulator's start values
        // The bound on arg also guards the table read below: indices 0 to 4 have a value, and 5
        // gives WLC_ERR_NOT_SUPPORTED even with the driver present.
        if (op.arg > 4 || devGone())
            p.status = WLC_ERR_NOT_SUPPORTED;
        else
            p.infoValue = kValues[op.arg];
        break;
    }
    case Call::QiId:
        if (devGone()) {
            p.status = WLC_ERR_IO;
            p.lines = {"E/wlcproto: Cannot open for write: " + devDir() + "/qiid"};
        }
        break;
    case Call::Unbind:
    case Call::Bind:
        // Only a driver that goes or comes starts afresh: binding a bound
        // one changes nothing.
        if (bound_ != (op.call == Call::Bind)) {
            pendingStream_ = -1;
            pendingAuthtype_ = false;
        }
        bound_ = op.call == Call::Bind;
        break;
    // The sequence counter and the pending stream are left as they are: a new set-up changes where
    // the paths point, not the driver's state.
    case Call::Reinit: moved_ = op.arg != 0; break;
    }
    // Taken after the switch, because a request whose pad is one of the Gone kinds can itself
    // clear bound_.
    p.boundAfter = bound_;
    return p;
}

// After the frame went out: the transfer of Parts of the exchange that the
// three requests share, from the txdata write to the answer read.
void SessionModel::afterTransfer(const Op &op, Prediction *p) {
    const std::string dev = devDir();
    // The caller must have filled txdata before this. The length is that of the whole frame for
    // prop and bidi and of the bare payload for auth, so 0 can come up just for an empty
    // authentication message.
    const size_t length = p->txdata.back().size();
    // What happens at txlen itself is decided before the length: an empty authentication message
    // with RefuseBusy is predicted with errno 16, not the 22 of an empty transmission. The two
    // refusals return with the pending stream kept, so it still applies to the next transmission.
    switch (op.pad) {
    case Pad::GoneAtTxlen:
        bound_ = false;
        pendingStream_ = -1;
        pendingAuthtype_ = false;
        p->status = WLC_ERR_IO;
        p->lines.push_back(format("E/wlcproto: Failed to write txlen: %zu, ret=-1, errno=19", length));
        return;
    case Pad::RefuseBusy:
    case Pad::RefuseNotSupported: {
        const bool busy = op.pad == Pad::RefuseBusy;
        p->status = busy ? WLC_ERR_BUSY : WLC_ERR_NOT_SUPPORTED;
        p->lines.push_back(
            format("E/wlcproto: Failed to write txlen: %zu, ret=-1, errno=%d", length, busy ? 16 : 95));
        return;
    }
    default: break;
    }
    if (length == 0) {  // the driver refuses a transmission of nothing
        p->status = WLC_ERR_IO;
        p->lines.push_back("E/wlcproto: Failed to write txlen: 0, ret=-1, errno=22");
        return;
    }
    p->txStarted = true;
    // Must be read before the two resets below, which use up the pending stream and authtype;
    // afterwards it would give false.
    const bool sentAsAuth = nextIsAuth();
    pendingStream_ = -1;
    pendingAuthtype_ = false;
    switch (op.pad) {
    case Pad::GoneInWait:
        // Nobody wakes the wait; at its end the kernel's last look at the
        // flag finds it gone, and the library's reopen fails.
        if (op.call == Call::Bidi) break;  // its wait is 30 s: never generated
        [[fallthrough]];
    case Pad::GoneAtRxdone:
        bound_ = false;
        pendingStream_ = -1;
        pendingAuthtype_ = false;
        p->status = WLC_ERR_IO;
        p->lines.push_back("E/wlcproto: Cannot read: " + dev + "/rxdone");
        p->lines.push_back("E/wlcproto: Error waiting for rx packet: 5");
        return;
    case Pad::Late:
        if (op.call == Call::Bidi) break;  // its wait is 30 s: never generated
        p->status = WLC_ERR_TIMEOUT;
        p->ccresets = 1;
        p->lines.push_back("I/wlcproto: Run ccreset done");
        p->lines.push_back("E/wlcproto: Error waiting for rx packet: 9");
        return;
    case Pad::GoneAtRxlen:
        bound_ = false;
        pendingStream_ = -1;
        pendingAuthtype_ = false;
        p->status = WLC_ERR_IO;
        p->lines.push_back("E/wlcproto: Error reading rxlen");
        return;
    default: break;
    }
    // Reached when the answer was read. Callers also take this flag as the sign to go on and judge
    // the answer; the early returns above leave it false, with their status already final.
    p->movesDeadline = true;
    p->rawEcho = sentAsAuth;
}

void SessionModel::checkAnswer(const Op &op, uint8_t sequence, Prediction *p) const {
    // The pad's answer frame as the simulator builds it. Sent on the
    // authentication stream, the frame comes back as it went: no pad fault.
    std::string payload = op.payload;
    int answerType = op.type;
    // A raw echo carries the request's own sequence number, length and CRC, so it is judged like a
    // plain answer even if the step asked for BadCrc.
    Pad pad = p->rawEcho ? Pad::Answer : op.pad;
    if (pad == Pad::ErrorFrame) {
        payload = std::string(1, static_cast<char>(op.arg));
        answerType = 31;
    }
    // Three bytes surround the payload: one with sequence and type, one with the length, and the
    // CRC.
    const size_t received = payload.size() + 3;
    // Size is checked before everything else and against the payload alone, while the log shows
    // the full frame: 5 payload bytes with capacity 2 give "08 len=02". An error frame has one
    // payload byte, so with capacity 0 it ends here and its code is not reported.
    if (received - 3 > static_cast<size_t>(op.capacity)) {
        p->status = WLC_ERR_INVALID;
        p->lines.push_back(format("E/wlcproto: Rxlen too large: %02zx len=%02x", received, op.capacity));
        // Takes back what afterTransfer set. A proprietary request with the same oversized answer
        // keeps the deadline moved.
        if (op.call == Call::Bidi) p->movesDeadline = false;
        return;
    }
    // The number wraps within three bits: for a request sent with 7 the line reads "Received out
    // of sequence 0, expecting 7".
    if (pad == Pad::WrongSeq) {
        p->status = WLC_ERR_SEQUENCE;
        p->lines.push_back(
            format("E/wlcproto: Received out of sequence %d, expecting %d", (sequence + 1) & 7, sequence));
        return;
    }
    // The length byte claims one byte more than the frame holds, so a payload of 2 logs "03 > 02".
    if (pad == Pad::ShortFrame) {
        p->status = WLC_ERR_INVALID;
        p->lines.push_back(
            format("E/wlcproto: datalen incorrect %02zx > %02zx", payload.size() + 1, payload.size()));
        return;
    }
    if (pad == Pad::BadCrc) {
        p->status = WLC_ERR_CRC;
        p->lines.push_back("E/wlcproto: CRC Error");
        return;
    }
    if (answerType == 31) {
        // The cast keeps codes above 127 positive: 200 is logged as c8 and returned as 200. An
        // echoed type 31 request with an empty payload reads the string's terminator here and so
        // counts as code 0.
        const int code = static_cast<unsigned char>(payload[0]);
        p->lines.push_back(format("E/wlcproto: Received error %02x", code));
        // A pad code of 0 would read as success: the library reports it as invalid.
        p->status = code == 0 ? WLC_ERR_INVALID : code;
        return;
    }
    p->status = WLC_OK;
    p->copies = true;
    p->answer = payload;
}

// A request refused because wpc_ready does not read ready.
static Prediction notReady() {
    Prediction p;
    p.status = WLC_ERR_IO;
    p.lines = {"W/wlcproto: WPC not ready"};
    return p;
}

// A request that ends at the discard read: rxdata cannot be opened.
static Prediction discardReadFails(const std::string &dev) {
    Prediction p;
    p.status = WLC_ERR_IO;
    p.lines = {"E/wlcproto: Cannot open for read: " + dev + "/rxdata"};
    return p;
}

// The frame builder's checks, made before anything is sent: a type above 31
// or a payload above 125 bytes is refused with its line.
static bool frameArgumentsRefused(const Op &op, Prediction *p) {
    // Type 32 is logged in hex as "20", and a payload of 126 bytes as "007e". Both branches
    // replace p->lines, so this has to run before other lines are added.
    if (op.type > 31) {
        p->status = WLC_ERR_INVALID;
        p->lines = {format("E/wlcproto: Invalid type: %02x", op.type)};
        return true;
    }
    if (op.payload.size() > 125) {
        p->status = WLC_ERR_INVALID;
        p->lines = {format("E/wlcproto: Data too long: %04zx", op.payload.size())};
        return true;
    }
    return false;
}

// The order of the checks decides both the status and the counter. A request refused for wpc_ready
// or for its arguments uses no sequence number, while one that fails at the discard read has
// already used one. With the driver unbound, type 32 therefore gives WLC_ERR_INVALID, and a valid
// type gives WLC_ERR_IO and advances the counter.
Prediction SessionModel::prop(const Op &op) {
    Prediction p;
    const std::string dev = devDir();
    if (!devGone() && op.pad == Pad::NotReady) return notReady();
    if (frameArgumentsRefused(op, &p)) return p;
    sequence_ = static_cast<uint8_t>((sequence_ + 1) & 7);
    if (devGone() || op.pad == Pad::MissingRxdata) return discardReadFails(dev);
    // Writing 3 replaces a 1 left by a refused authentication message. With MissingStream that 1
    // stays, and this request goes out as a raw echo.
    if (op.pad != Pad::MissingStream) pendingStream_ = 3;
    p.txdata = {buildFrame(op.type, sequence_, op.payload)};
    afterTransfer(op, &p);
    if (p.movesDeadline) checkAnswer(op, sequence_, &p);
    return p;
}

// Unlike prop, the discard read comes first: on an unbound driver even type 32 gives WLC_ERR_IO,
// and no sequence number is used. wpc_ready is not consulted, so NotReady acts like a plain
// answer, and no stream is set, so one left pending decides how the frame goes out.
Prediction SessionModel::bidi(const Op &op) {
    Prediction p;
    const std::string dev = devDir();
    if (devGone() || op.pad == Pad::MissingRxdata) return discardReadFails(dev);
    if (frameArgumentsRefused(op, &p)) return p;
    sequence_ = static_cast<uint8_t>((sequence_ + 1) & 7);
    p.txdata = {buildFrame(op.type, sequence_, op.payload)};
    afterTransfer(op, &p);
    if (p.movesDeadline) checkAnswer(op, sequence_, &p);
    return p;
}

// Sends the payload without a frame and leaves sequence_ alone: a prop sent with number 1, then an
// auth, then a bidi gives the bidi number 2. The type is checked before the driver's state, so
// type 24 is WLC_ERR_INVALID even when unbound.
Prediction SessionModel::auth(const Op &op) {
    Prediction p;
    const std::string dev = devDir();
    if (op.type < 25 || op.type > 27) {
        p.status = WLC_ERR_INVALID;
        p.lines = {format("E/wlcproto: Invalid type: %02x", op.type)};
        return p;
    }
    if (!devGone() && op.pad == Pad::NotReady) return notReady();
    if (devGone() || op.pad == Pad::MissingAuthtype) {
        p.status = WLC_ERR_NOT_FOUND;
        return p;
    }
    // Set before the discard read can fail. After MissingRxdata the authtype stays pending, and
    // with no stream pending a following bidi is then sent as an authentication message.
    pendingAuthtype_ = true;
    if (op.pad == Pad::MissingRxdata) return discardReadFails(dev);
    pendingStream_ = 1;
    p.txdata = {op.payload};
    afterTransfer(op, &p);
    if (!p.movesDeadline) return p;
    // The raw answer (an echo) is checked for size only.
    if (op.payload.size() > static_cast<size_t>(op.capacity)) {
        p.status = WLC_ERR_INVALID;
        // No frame bytes are added here: 3 payload bytes with capacity 2 log "03 len=02", where
        // checkAnswer would log 06. The deadline stays moved.
        p.lines.push_back(
            format("E/wlcproto: Rxlen too large: %02zx len=%02x", op.payload.size(), op.capacity));
        return p;
    }
    p.status = WLC_OK;
    p.copies = true;
    p.answer = op.payload;
    return p;
}

}  // namespace wlcmodel
