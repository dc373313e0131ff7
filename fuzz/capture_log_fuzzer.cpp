// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The capture reader (strace logs and wlcsim traces) against arbitrary
// text: it must never crash, and what it returns must hold together.
//
// Input: the capture's text as it is; a first byte '{' makes it a trace.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "capture_log.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const capture::Capture c = capture::parseCapture(text);
    check(c.skippedLines <= c.lines);
    size_t lastLine = 0;
    for (const capture::CaptureStep &s : c.steps) {
        // Every step is a driver attribute's, on a line of the input, in
        // the order the calls started.
        check(!s.role.empty() && capture::roleForPath("/" + s.role) == s.role);
        check(s.line >= 1 && s.line <= c.lines);
        check(s.line >= lastLine);
        lastLine = s.line;
        check((s.kind == capture::StepKind::Poll) == (s.poll != capture::PollOutcome::None));
        check(s.error >= 0 && (s.error == 0 || s.result == -1));
        check(s.durationNs >= 0 || c.format == capture::CaptureFormat::WlcsimTrace);
        check(s.kind == capture::StepKind::Read || s.kind == capture::StepKind::Write || s.bytes.empty());
    }
    return 0;
}
