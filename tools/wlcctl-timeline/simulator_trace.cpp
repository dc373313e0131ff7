// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "simulator_trace.h"

namespace wlctimeline {

// Turns one decoded simulator event into a session step. The shared fields are filled first, then
// the switch picks the operation and its text, or drops the event. Since attr, bytes and error are
// moved out before the switch, its cases must work from the event's other fields.
std::optional<Access> stepFromSimulatorEvent(capture::TraceRecord &&event) {
    using Kind = capture::TraceEventKind;
    Access step;
    step.tsNs = event.tsNs;
    step.attr = std::move(event.attr);
    step.handle = event.fh;
    // An event without an offset counts as a read from 0, so the timeline still shows it when
    // empty; it hides empty reads only past 0.
    step.offset = event.offset.value_or(0);
    step.bytes = std::move(event.bytes);
    step.error = std::move(event.error);
    step.pid = event.pid;
    switch (event.kind) {
    case Kind::Open: step.op = Op::Open; break;
    case Kind::Lookup:
        // A missing attribute fails in the name lookup, before any open.
        step.op = Op::Open;
        // The timeline tests for this exact text to print "lookup failed" rather than "open
        // failed".
        step.text = "lookup";
        break;
    case Kind::Read: step.op = Op::Read; break;
    case Kind::Write: step.op = Op::Write; break;
    case Kind::Poll: step.op = Op::Poll; break;
    case Kind::Wake: step.op = Op::Wake; break;
    case Kind::Transmit:
        step.op = Op::Transmit;
        step.text = std::move(event.mode);
        break;
    case Kind::Pad:
        // Whatever is not "answer" becomes PadInvalid, and the timeline prints its text unchanged.
        step.op = event.what == "answer" ? Op::PadAnswer : Op::PadInvalid;
        step.text = event.what;
        break;
    case Kind::ChannelReset: step.op = Op::ChannelReset; break;
    case Kind::Divergence:
        // From here on the pad model answers, not the recording.
        step.op = Op::Divergence;
        step.text = "step " + std::to_string(event.step) + " (capture line " + std::to_string(event.line) +
                    "): expected " + event.expected + ", got " + event.got;
        break;
    case Kind::Control:
        step.op = Op::Control;
        step.text = std::move(event.cmd);
        step.ok = event.ok;
        break;
    case Kind::Release:
    case Kind::Change:
    case Kind::Unbind:
    case Kind::Bind:
    case Kind::Other: return std::nullopt;
    }
    return step;
}

}  // namespace wlctimeline
