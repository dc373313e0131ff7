// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Turns a captured session (the driver simulator's trace or an strace log,
// as steps) into a readable timeline: which attribute, when, how long each
// done-flag wait took, the frames decoded, and a summary line per request.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "access.h"
#include "request_tracker.h"
#include "trace_record.h"

namespace wlctimeline {

// Durations as every output shows them: "5.3 ms", one decimal.
std::string milliseconds(long long ns);
// "txdone 5.3 ms", "rxdone 200.6 ms timed out": one done-flag wait.
std::string waitText(const Wait &wait);
// How long a request slept for pacing: from its wpc_ready read (the library
// checks readiness first) to the end of its discard read of rxdata; 0
// without either.
long long pacingNs(const Request &request);

class Timeline {
public:
    // @p allAttributes: also show the status attributes (serial_number,
    // alignment, ...), not only those of the request exchange.
    // @p driverEvents: the steps include the simulator's own events.
    explicit Timeline(bool allAttributes = false, bool driverEvents = true)
        : allAttributes_(allAttributes), tracker_(driverEvents) {}

    // The lines for one simulator trace event (often none). Times count
    // from the first event fed.
    std::vector<std::string> feed(capture::TraceRecord event);
    // The lines for one step.
    std::vector<std::string> feed(const Access &step);
    // At the end of the capture: the summary of a request left open.
    std::vector<std::string> finish();

    // The summary of a request, without time and column: "prop type 0x05
    // seq 1: ok, answer 7 payload bytes; txdone 5.0 ms, rxdone 10.0 ms; first request".
    static std::string summary(const Request &request);

private:
    bool shown(const std::string &attr) const;
    std::string line(long long tsNs, const std::string &who, const std::string &what) const;
    static std::string continuation(const std::string &what);
    std::string summaryLine(const Request &request) const;
    std::vector<std::string> stepLines(const Access &step);
    std::vector<std::string> doneFlagRead(long long tsNs, long long endNs, const std::string &attr,
                                          const std::string &bytes);

    bool allAttributes_;
    RequestTracker tracker_;
    bool started_ = false;
    long long originNs_ = 0;
    std::map<std::string, long long> waitStartNs_;  // done flag -> first "not done" read
    bool diverged_ = false;                         // a replay divergence was shown: later lines are marked
};

}  // namespace wlctimeline
