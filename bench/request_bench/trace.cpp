// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// trace: pacing gaps and wake-up latencies, from the simulator's trace, read
// through the capture library's trace decoder.
#include "request_bench.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trace_record.h"

namespace wlcbench {

namespace {

using Event = capture::TraceEventKind;

bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Walks the simulator's trace request by request (a request is known by its
// "tx" event, the txlen write that starts the transmission):
// - wake-up: a done flag the library first read as not set, then rose
//   ("change" to "1"); latency from that change to the library's read that
//   saw "1", and for rxdone on to the read of the answer bytes;
// - pacing: from the read of the answer (the rxdata read after rxlen) to the
//   next request's first driver access that the pacing governs. The
//   proprietary and authentication requests read wpc_ready before their
//   pacing wait, so wpc_ready does not count.
int commandTrace(int argc, char **argv) {
    if (argc < 1) fail("usage: trace TRACE [OFFSET]");
    std::ifstream trace(argv[0]);
    if (!trace) fail(std::string(argv[0]) + ": cannot read");
    if (argc > 1) trace.seekg(std::stoll(argv[1]));

    struct FlagState {
        bool readSinceTx = false;  // first read after the tx seen
        bool waiting = false;      // first read found the flag not set
        int64_t riseNs = -1;       // when it rose while the library waited
        bool reopened = false;     // the library's open after the rise seen
        int polls = 0;             // poll requests during this request
    };
    std::map<std::string, FlagState> flags = {{"txdone", {}}, {"rxdone", {}}};
    std::map<std::string, std::vector<double>> wakeUs;    // flag -> change-to-read latency
    std::map<std::string, std::vector<double>> reopenUs;  // flag -> change-to-reopen latency
    std::map<std::string, int> alreadySet, waited;
    std::map<std::string, std::vector<int>> pollsPerRequest;
    std::vector<double> rxdoneToAnswerUs;
    std::vector<double> gapsMs;
    std::vector<std::string> gapTargets;

    bool rxlenRead = false;     // this request's rxlen has been read
    int64_t answerReadNs = -1;  // the last answer read, until the next request starts
    int64_t rxdoneSeenNs = -1;  // when the library saw rxdone set (for the answer latency)
    int requests = 0;

    std::string line;
    capture::TraceRecord e;
    while (std::getline(trace, line)) {
        if (!capture::parseTraceRecord(line, &e)) continue;  // a partial first line after seeking
        const capture::TraceEventKind ev = e.kind;
        const int64_t ts = e.tsNs;
        const std::string &path = e.path;
        const std::string &attr = e.attr;
        const bool driverFile = startsWith(path, "wireless/") || startsWith(path, "battery/");
        // A done flag's value: its first byte is '1' when set.
        const bool setValue = !e.bytes.empty() && e.bytes[0] == '1';

        if (ev == Event::Transmit) {
            ++requests;
            for (auto &flag : flags) {
                if (requests > 1) pollsPerRequest[flag.first].push_back(flag.second.polls);
                flag.second = FlagState{};
            }
            rxlenRead = false;
            rxdoneSeenNs = -1;
            continue;
        }
        if (ev == Event::Open && driverFile && answerReadNs >= 0 && attr != "wpc_ready") {
            gapsMs.push_back(static_cast<double>(ts - answerReadNs) / 1e6);
            gapTargets.push_back(attr);
            answerReadNs = -1;
            continue;
        }
        auto flag = flags.find(attr);
        if (flag != flags.end()) {
            FlagState &state = flag->second;
            if (ev == Event::Poll && driverFile) {
                ++state.polls;
            } else if (ev == Event::Open && driverFile && state.riseNs >= 0 && !state.reopened) {
                state.reopened = true;
                reopenUs[attr].push_back(static_cast<double>(ts - state.riseNs) / 1e3);
            } else if (ev == Event::Change && !e.spurious && setValue) {
                if (state.waiting && state.riseNs < 0) state.riseNs = ts;
            } else if (ev == Event::Read && driverFile && requests > 0) {
                const bool set = setValue;
                if (!state.readSinceTx) {
                    state.readSinceTx = true;
                    state.waiting = !set;
                    ++(set ? alreadySet : waited)[attr];
                }
                if (set) {
                    if (state.riseNs >= 0) {
                        wakeUs[attr].push_back(static_cast<double>(ts - state.riseNs) / 1e3);
                        if (attr == "rxdone") rxdoneSeenNs = state.riseNs;
                        state.riseNs = -1;
                        state.reopened = false;
                    }
                    state.waiting = false;
                }
            }
            continue;
        }
        if (ev == Event::Read && driverFile && attr == "rxlen") {
            rxlenRead = true;
        } else if (ev == Event::Read && driverFile && attr == "rxdata" && rxlenRead) {
            answerReadNs = ts;
            rxlenRead = false;
            if (rxdoneSeenNs >= 0) {
                rxdoneToAnswerUs.push_back(static_cast<double>(ts - rxdoneSeenNs) / 1e3);
                rxdoneSeenNs = -1;
            }
        }
    }
    for (auto &flag : flags) {
        if (requests > 0) pollsPerRequest[flag.first].push_back(flag.second.polls);
    }

    json out;
    out["requests"] = requests;
    out["pacing_gap_ms"] = summary(gapsMs);
    int below = 0, outside = 0;
    for (double gap : gapsMs) {
        if (gap < 249.0) ++below;
        if (gap < 249.0 || gap > 251.0) ++outside;
    }
    out["pacing_below_249"] = below;
    out["pacing_outside_1ms"] = outside;
    std::map<std::string, int> targets;
    for (const auto &target : gapTargets)
        ++targets[target];
    out["pacing_first_access"] = targets;
    for (const char *name : {"txdone", "rxdone"}) {
        json flag;
        flag["already_set"] = alreadySet[name];
        flag["waited"] = waited[name];
        flag["wake_us"] = summary(wakeUs[name]);
        flag["reopen_us"] = summary(reopenUs[name]);
        flag["polls_per_request"] = summary(pollsPerRequest[name]);
        out[name] = flag;
    }
    out["rxdone_to_answer_us"] = summary(rxdoneToAnswerUs);
    printf("%s\n", out.dump().c_str());
    return 0;
}

}  // namespace wlcbench
