// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "pad_model.h"

#include "wire/frame.h"

namespace wlcsim {

namespace {

// Turns one request into the pad's answer. padAnswer gives an authentication message a scripted
// raw reply or an echo; otherwise it decodes the frame and passes it to framedAnswer, which picks
// a payload, builds a frame and applies the frame faults. The rxlen text is made last, from the
// finished bytes. Each applied fault adds its key to one shared list.
Bytes framedAnswer(const wire::Frame &req, const Faults &faults, PadScript &script,
                   std::vector<std::string> *used) {
    uint8_t type = static_cast<uint8_t>(req.type);
    uint8_t seq = static_cast<uint8_t>(req.sequence);
    Bytes payload = req.payload;
    auto it = script.replies.find(req.type);
    // A list for the exact type wins over kAnyType; with neither, the request's payload is echoed.
    if (it == script.replies.end()) it = script.replies.find(kAnyType);
    if (it != script.replies.end()) payload = it->second.take();
    // Negative means off, so 0 is a usable code; an error frame also suppresses wrongType.
    if (faults.errorFrame >= 0) {
        type = wire::kErrorFrameType;
        payload = Bytes(1, static_cast<char>(faults.errorFrame));
        used->push_back("error_frame");
    } else if (faults.wrongType) {
        // The next type, wrapping from 30 to 0, so that it never turns into
        // an error frame by accident.
        type = faults.wrongTypeValue >= 0 ? static_cast<uint8_t>(faults.wrongTypeValue)
                                          : static_cast<uint8_t>((req.type + 1) % wire::kErrorFrameType);
        used->push_back("wrong_type");
    }
    if (faults.wrongSeq) {
        // The mask keeps three bits, so 7 becomes 0.
        seq = static_cast<uint8_t>((seq + 1) & 0x07);
        used->push_back("wrong_seq");
    }

    Bytes frame = wire::buildFrame(type, seq, payload);
    if (faults.badLength) {
        // Patched after the frame is built, so the payload keeps its size: 4 bytes are announced
        // as 5.
        frame[1] = static_cast<char>((payload.size() + 1) & 0xFF);
        used->push_back("bad_length");
    }
    // Must precede the trailing bytes, while back() is still the frame's own last byte.
    if (faults.badCrc) {
        frame.back() = static_cast<char>(~static_cast<unsigned char>(frame.back()));
        used->push_back("bad_crc");
    }
    if (faults.trailingBytes > 0) {
        frame.append(static_cast<size_t>(faults.trailingBytes), '\xee');
        used->push_back("trailing_bytes");
    }
    return frame;
}

}  // namespace

PadAnswer padAnswer(const Bytes &request, bool auth, const Faults &faults, PadScript &script) {
    PadAnswer answer;
    if (auth) {
        answer.rxdata = script.authReplies.empty() ? request : script.authReplies.take();
    } else {
        // Answered only when it is a whole frame with its CRC right; bytes
        // after the CRC are allowed.
        const wire::Frame req = wire::decodeFrame(request);
        if (!req.crcOk()) return answer;
        answer.rxdata = framedAnswer(req, faults, script, &answer.faultsUsed);
    }
    answer.valid = true;
    if (faults.rxlenNoDigits) {
        answer.rxlen = "n/a\n";
        answer.faultsUsed.push_back("rxlen_nodigits");
    } else {
        // Trailing bytes count too: 10 bytes with an excess of 2 give "12".
        answer.rxlen = std::to_string(answer.rxdata.size() + static_cast<size_t>(faults.rxlenExcess)) + "\n";
        if (faults.rxlenExcess > 0) answer.faultsUsed.push_back("rxlen_excess");
    }
    return answer;
}

}  // namespace wlcsim
