// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The two capture formats' readers behind CaptureReader. Each takes the
// capture's lines in order and hands on steps as they become final.
#ifndef WLC_CAPTURE_PARSERS_H
#define WLC_CAPTURE_PARSERS_H

#include <memory>
#include <string>

#include "capture_log.h"

namespace capture {

class CaptureReader::Format {
public:
    virtual ~Format() = default;
    // One non-blank line; `number` is 1-based.
    virtual void line(const std::string &text, size_t number) = 0;
    // No more lines: hand on everything held.
    virtual void finish() = 0;
};

// Both hand steps to `onStep` and count the lines they do not understand in
// `*skipped`; both pointers outlive the reader.
std::unique_ptr<CaptureReader::Format> straceReader(const StepHandler *onStep, size_t *skipped);
std::unique_ptr<CaptureReader::Format> wlcsimTraceReader(const StepHandler *onStep, size_t *skipped);

// A line that the strace reader takes for its own: past the pid and time, a
// call's start ("openat("), its resumption ("<... read resumed>"), a signal
// ("--- SIG") or an exit ("+++ ").
bool isStraceLine(const std::string &line);

}  // namespace capture

#endif
