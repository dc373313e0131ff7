// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// One step of a captured session, whatever the capture: a library access to
// a driver attribute (open, read, write, poll) or an event of the simulated
// driver itself (a transmission, a pad answer, a channel reset). Both the
// simulator's trace and strace logs are turned into these, so that the
// request grouping and every output work on one shape.
#pragma once

#include <string>

namespace wlctimeline {

enum class Op {
    Open,          // error set when the open failed
    Read,          // bytes returned
    Write,         // bytes offered; error set when the driver refused them
    Poll,          // a done-flag poll; see PollOutcome
    Wake,          // a waiting poller was told of a change
    Transmit,      // driver: a txlen write started a transmission (mode)
    PadAnswer,     // driver: the pad answered (bytes)
    PadInvalid,    // driver: the request was not a valid frame
    ChannelReset,  // driver: the channel was reset
    Control,       // simulator control command (text, ok, error)
    Divergence,    // simulator: a replay met an access its recording does not have (text)
};

enum class PollOutcome { Pending, Woken, TimedOut, Failed };

struct Access {
    long long tsNs = 0;   // start of the step
    long long durNs = 0;  // how long the call took, where the capture says (strace -T)
    Op op = Op::Read;
    std::string attr;       // the attribute's name ("txlen", "battery/fan_level"); empty for driver events
    long long handle = -1;  // the open file the step used; -1 when not known
    long long offset = 0;   // read offset; reads past the first one find the rest of the value
    std::string bytes;      // bytes read, written, sent or answered
    std::string error;      // errno name of a failed open or write ("EBUSY")
    PollOutcome poll = PollOutcome::Pending;
    // Transmit: the mode; Control: the command; Open: "lookup" when only
    // the name lookup ran (the attribute is missing).
    std::string text;
    bool ok = true;  // Control: accepted
    int pid = 0;     // accessing process, 0 when not known

    bool failed() const { return !error.empty(); }
};

// True when all bytes are printable text (line ends and tabs allowed), the
// way the simulator decides whether to add "data" to a trace event.
bool printable(const std::string &bytes);

// Lowercase hex of the bytes.
std::string toHex(const std::string &bytes);

}  // namespace wlctimeline
