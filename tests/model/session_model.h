// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// A reference model of what the library must do for a sequence of calls
// against a simulated driver and pad: for each step, the status, the answer,
// the lines logged at info priority and above, the frame the driver must see
// written to txdata, the channel resets and whether the step moves the
// pacing deadline. It knows the library's module state (sequence counter),
// where the paths point after each set-up, and whether the driver is bound.

#include <cstdint>
#include <string>
#include <vector>

namespace wlcmodel {

enum class Call { Prop, Bidi, Auth, Present, Info, QiId, Unbind, Bind, Reinit };

// What the driver or the pad does during one request.
enum class Pad {
    Answer,              // answers at once (the simulator echoes the payload)
    Late,                // answers after the receive wait has run out
    ErrorFrame,          // answers with an error frame carrying `arg`
    WrongSeq,            // answers with the next sequence number
    BadCrc,              // answers with a wrong CRC
    ShortFrame,          // answer frame shorter than its length byte says
    RefuseBusy,          // refuses the txlen write with EBUSY
    RefuseNotSupported,  // ... with EOPNOTSUPP
    Spurious,            // `arg` wakes of rxdone without a change before the answer
    NotReady,            // wpc_ready reads 0
    MissingStream,
    MissingWpcReady,
    MissingRxdata,
    MissingAuthtype,
    GoneAtTxlen,  // the driver is unbound right after the library opens txlen
    GoneAtRxdone,
    GoneAtRxlen,
    GoneInWait,  // the driver is unbound while the library sleeps in the rxdone wait
};

struct Op {
    Call call = Call::Prop;
    int type = 5;         // frame type, or auth type
    std::string payload;  // request bytes
    int capacity = 8;     // response capacity
    int timeoutMs = 100;  // receive wait of prop and auth
    Pad pad = Pad::Answer;
    int arg = 0;  // error code, wake count, info index, Qi ID, moved (Reinit)
};

// One line per operation, and back; parse returns false on a bad line.
std::string toLine(const Op &op);
bool parseLine(const std::string &line, Op *op);
const char *padName(Pad pad);

// The simulator commands that set the step's pad behaviour, sent before the
// call; the runner undoes them with "clear" and "delay rxdone 10".
std::vector<std::string> padCommands(const Op &op);

struct Prediction {
    int32_t status = 0;
    bool copies = false;              // the answer is copied: response and length set
    std::string answer;               // the bytes copied
    std::vector<std::string> lines;   // I/W/E lines, "{dev}" and "{psp}" expanded
    std::vector<std::string> txdata;  // the bytes written to txdata (0 or 1 writes)
    bool txStarted = false;           // the txlen write was accepted
    int ccresets = 0;
    bool movesDeadline = false;  // the answer was read and the deadline moved
    bool rawEcho = false;        // sent on the authentication stream: echoed as it went
    int32_t infoValue = 0;       // Info: the value on WLC_OK
    bool boundAfter = true;
};

class SessionModel {
public:
    SessionModel(std::string mountPoint);

    // What the step must give; advances the model's state.
    Prediction step(const Op &op);

    bool bound() const { return bound_; }
    std::string devDir() const;
    std::string pspDir() const;
    uint8_t sequence() const { return sequence_; }

private:
    Prediction prop(const Op &op);
    Prediction bidi(const Op &op);
    Prediction auth(const Op &op);
    // The received frame's outcome, once the answer was read (framed calls).
    void checkAnswer(const Op &op, uint8_t sequence, Prediction *p) const;
    bool devGone() const { return !bound_ || moved_; }
    void afterTransfer(const Op &op, Prediction *p);

    // The simulated driver keeps the stream and authtype written for the
    // next transmission until one starts (a refused txlen keeps them): a
    // bidirectional request, which writes no stream, then goes out on the
    // authentication stream and comes back as a raw echo.
    int pendingStream_ = -1;
    bool pendingAuthtype_ = false;
    bool nextIsAuth() const { return pendingStream_ >= 0 ? pendingStream_ == 1 : pendingAuthtype_; }

    std::string mount_;
    bool bound_ = true;
    bool moved_ = false;    // the device directory points where nothing is
    uint8_t sequence_ = 0;  // the library's txSequence
};

}  // namespace wlcmodel
