// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Every fault the driver simulator can inject, with what each call of the
// library must do under it: its status, the exact lines it logs at info
// priority and above, and whether a request moves the pacing deadline. The
// fault matrix runs every row once; the soak draws rows at random.

#include <string>
#include <vector>

#include "support/sim_harness.h"
#include "wlcproto.h"

namespace wlctest {

enum class Call {
    kProp,
    kBidi,
    kAuth,
    kAuthStart,
    kPresent,
    kPtmc,
    kAlignment,
    kGetFeature,
    kSetFeature,
    kInfo,
    kFanLevel,
    kQiId,
    kFwUpdate,
};

// Whether the call moves the pacing deadline (only requests that read an
// answer do) or leaves it where it was.
enum class Deadline { kKept, kMoved };

struct FaultRow {
    std::string name;                     // test name: call and fault
    std::vector<std::string> beforeInit;  // commands that must precede initWlcProto
    std::vector<std::string> faults;      // control commands
    Call call;
    WlcStatus status;
    // Lines at info priority and above, exactly; "{dev}" stands for the
    // device directory, "{psp}" for the wireless power-supply directory.
    std::vector<std::string> lines;
    Deadline deadline;
};

// The whole matrix: every fault crossed with the three request kinds, and
// the status calls under the faults that reach their attributes. Rows where
// a fixed 30 s wait would run out (bidirectional requests under
// rxdone_never, framed requests under txdone_never) are left out.
const std::vector<FaultRow> &faultMatrix();

const char *callName(Call call);

// Receive timeout given to sendPropRequest and sendWpcAuthRequest.
constexpr int kReceiveTimeoutMs = 100;

// Runs @p call once with fixed arguments; for the requests, checks that
// nothing is copied and the length is kept on failure and that the echo
// comes back on success.
WlcStatus runCall(Call call);

// True for the requests that wait out the pacing gap.
bool isPacedRequest(Call call);

std::string expandPaths(const std::string &line, const SimHarness &sim);
std::vector<std::string> expandPaths(const std::vector<std::string> &lines, const SimHarness &sim);

// Trace timing, in nanoseconds of the monotonic clock. A driver access is an
// open, read or write of an attribute (not of the simulator's control files).
// -1 when there is none.
long long lastDriverAccessNs(const std::vector<wlcsim::TraceEvent> &events);
// First access after a request's pacing wait: every access but the
// readiness check of wpc_ready, which comes before the wait.
long long firstPacedAccessNs(const std::vector<wlcsim::TraceEvent> &events);

// A crude hang guard for the calling process: when it is still running after
// @p seconds, it writes @p what to stderr and exits 1.
void armHangGuard(unsigned seconds, const std::string &what);
void disarmHangGuard();

}  // namespace wlctest
