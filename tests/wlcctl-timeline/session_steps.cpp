// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "session_steps.h"

#include <sstream>
#include <stdexcept>

namespace wlctimelinetest {

namespace {

// Turns compact text steps into the Access records that the timeline code takes, so a test can
// spell out a session line by line. Each line is split into five columns, and the operation
// decides what the last two mean. The hex decoder takes "-" as no bytes and leaves out an odd last
// digit.
std::string fromHex(const std::string &hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

}  // namespace

std::vector<wlctimeline::Access> steps(const std::vector<std::string> &lines) {
    using wlctimeline::Op;
    std::vector<wlctimeline::Access> out;
    long long handle = 0;
    for (const std::string &line : lines) {
        std::istringstream in(line);
        std::string time, op, attr, hex, error;
        in >> time >> op >> attr >> hex >> error;
        wlctimeline::Access step;
        const size_t dash = time.find('-');
        const double startMs = std::stod(time.substr(0, dash));
        // Milliseconds become nanoseconds: "3.5-103.5" gives a start of 3500000 and a duration of
        // 103500000 - 3500000 = 100000000.
        step.tsNs = static_cast<long long>(startMs * 1e6);
        if (dash != std::string::npos) {
            step.durNs = static_cast<long long>(std::stod(time.substr(dash + 1)) * 1e6) - step.tsNs;
        }
        step.attr = attr;
        // Every step gets a handle of its own, counting from 1, so no two steps share one.
        step.handle = ++handle;
        if (op == "read") {
            step.op = Op::Read;
            step.bytes = fromHex(hex);
        } else if (op == "write") {
            step.op = Op::Write;
            step.bytes = fromHex(hex);
            step.error = error;
        } else if (op == "open" || op == "lookup") {
            step.op = Op::Open;
            // These lines have no byte column, so the error name is the fourth word and was read
            // into hex.
            step.error = hex;
            if (op == "lookup") step.text = "lookup";
        } else if (op == "wake") {
            step.op = Op::Wake;
        } else if (op == "reset") {
            step.op = Op::ChannelReset;
            step.attr.clear();
        } else if (op == "pollwoken" || op == "polltimeout") {
            step.op = Op::Poll;
            step.poll =
                op == "pollwoken" ? wlctimeline::PollOutcome::Woken : wlctimeline::PollOutcome::TimedOut;
        } else {
            throw std::invalid_argument("unknown step: " + line);
        }
        out.push_back(step);
    }
    return out;
}

}  // namespace wlctimelinetest
