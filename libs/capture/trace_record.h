// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// One line of a wlcsim trace (`wlcsim --trace`: one JSON object per line),
// decoded once: every event kind, the file accesses and the driver's and
// simulator's own events, with its numbers checked and its hex decoded.
// The capture reader builds its steps from these records, the timeline its
// driver events, and the test bed's TraceEvent is a view of one.
//
// A line is a trace event when it is a JSON object with
// - "ev", a text that is not empty;
// - "ts_ns", a whole number of nanoseconds from 0 to LLONG_MAX (1e300,
//   2^64 or -5 is no time);
// - every other key the record keeps, where the line has it, of its type:
//   "pid" an integer that fits an int; "fh", "offset", "result", "step" and
//   "line" integers that fit a long long (no floats, no booleans); "changed",
//   "spurious" and "ok" booleans; the texts strings; "hex" hex text by the
//   rule of hex_codec.h.
// and
// - nothing nested deeper than kTraceMaxDepth levels (the event's object is
//   level 1), and no number past a double's range (1e400, an integer of 310
//   digits) in any key; "-0" is no integer (JSON's negative zero);
// - a byte-order mark before the object is passed over.
// Anything else (a line cut short by a crash, a float time or descriptor,
// broken hex) is not an event: readers skip it and count it, and never read
// it in part. Keys the record does not keep may hold anything else. A key
// given twice counts with its last value. Kinds a later simulator adds are events
// of kind Other, kept with their "ev". The Python package's and the Rust
// test bed's readers follow the same rules; the fixture captures in
// tests/fixtures/captures (whose README gives the rules) hold all three to
// them.
#ifndef WLC_CAPTURE_TRACE_RECORD_H
#define WLC_CAPTURE_TRACE_RECORD_H

#include <optional>
#include <string>
#include <string_view>

namespace capture {

// The deepest nesting of a trace event's line: wlcsim writes 1 level, and
// every reader of a trace takes this many (Rust's serde_json stops at 127).
constexpr int kTraceMaxDepth = 64;

enum class TraceEventKind {
    // The library's (or any process's) file operations on the mount.
    Lookup,  // a name lookup that failed: the open it belonged to never ran
    Open,
    Read,
    Write,
    Poll,     // one poll request of the kernel; "changed" says whether it saw a change
    Release,  // the last close of an open file
    // The simulated driver.
    Change,        // an attribute took a new value ("hex", "spurious")
    Wake,          // a waiting poller of the open file "fh" was told of a change
    Transmit,      // "tx": a txlen write started a transmission ("mode", "hex")
    Pad,           // the pad answered ("what" = "answer", "hex") or refused the request
    ChannelReset,  // "ccreset"
    Unbind,
    Bind,
    // The simulator.
    Control,     // a control-file command ("cmd", "ok", "error")
    Divergence,  // a replay met an access its recording does not have
    Other,       // a kind this reader does not know
};

struct TraceRecord {
    TraceEventKind kind = TraceEventKind::Other;
    std::string ev;                   // the kind as written: "open", "tx", "ccreset", ...
    long long tsNs = 0;               // CLOCK_MONOTONIC of the simulator
    int pid = 0;                      // the accessing process where FUSE tells it; 0 when not known
    std::string attr;                 // the attribute's control name ("txlen", "battery/fan_level")
    std::string path;                 // relative to the mount point
    long long fh = -1;                // the open file's id; -1 when the event has none
    std::optional<long long> offset;  // read and write offset
    long long result = -1;            // bytes a write took; -1 when not given
    bool hasBytes = false;            // the event carries "hex"
    std::string bytes;                // "hex" decoded: bytes read, written, changed to, sent, answered
    std::string data;                 // the same bytes as text, where the simulator added it
    std::string error;                // errno name of a failed operation ("EBUSY"), or a command's refusal
    std::string mode;                 // Open: "r", "w", "rw"; Transmit: "framed" or "auth"
    std::string what;                 // Pad: "answer" or what was wrong with the request
    std::optional<bool> changed;      // Poll: the request saw a change
    bool spurious = false;            // Change: a wake without a new value
    std::string cmd;                  // Control: the command line
    bool ok = true;                   // Control: accepted (true unless "ok" is false)
    // Divergence: the replay's step and capture line, what the recording
    // expected and what came instead.
    long long step = 0;
    long long line = 0;
    std::string expected;
    std::string got;
};

// Decodes one line (without its line end) into `*out`; false, `*out` left
// as it was, when the line is not a trace event.
bool parseTraceRecord(std::string_view line, TraceRecord *out);

// The kind that `ev` names; Other for a name this reader does not know.
TraceEventKind traceEventKind(std::string_view ev);

}  // namespace capture

#endif
