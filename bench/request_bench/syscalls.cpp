// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// syscalls: system calls per marked request, from an strace log (each line
// read by the capture library).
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

#include "capture_log.h"

namespace wlcbench {

int commandSyscalls(int argc, char **argv) {
    if (argc < 1) fail("usage: syscalls STRACE_LOG");
    std::ifstream log(argv[0]);
    if (!log) fail(std::string(argv[0]) + ": cannot read");

    std::vector<std::map<std::string, int>> requests;
    // True only between a begin mark and the next end mark, so start-up, warm-up and the work
    // between requests are not counted.
    bool inside = false;
    std::string line;
    while (std::getline(log, line)) {
        if (line.find(kMarkBegin) != std::string::npos) {
            // Each begin mark opens a new, empty tally. The continue keeps the marking call itself
            // out of the count.
            requests.emplace_back();
            inside = true;
            continue;
        }
        if (line.find(kMarkEnd) != std::string::npos) {
            inside = false;
            continue;
        }
        if (!inside) continue;
        std::string name = capture::straceCallName(line);
        // back() is valid here because inside becomes true only after a tally has been added. A
        // name seen for the first time starts from 0.
        if (!name.empty()) ++requests.back()[name];
    }
    if (requests.empty()) fail(std::string(argv[0]) + ": no marked requests");

    // Both vectors get one entry per request in log order, so one index fits them and requests
    // alike.
    std::vector<int> totals, polls;
    for (const auto &calls : requests) {
        int total = 0;
        for (const auto &entry : calls)
            total += entry.second;
        totals.push_back(total);
        auto poll = calls.find("poll");
        auto ppoll = calls.find("ppoll");
        polls.push_back((poll != calls.end() ? poll->second : 0) +
                        (ppoll != calls.end() ? ppoll->second : 0));
    }
    // The breakdown of one request whose total is the median.
    std::vector<int> sorted = totals;
    std::sort(sorted.begin(), sorted.end());
    // With an even count this takes the upper middle value rather than an average, so the find
    // below always hits. Totals 10, 12, 14, 20 give 14, where summary() reports 13.
    const int median = sorted[sorted.size() / 2];
    size_t typical = std::find(totals.begin(), totals.end(), median) - totals.begin();

    json out;
    out["total"] = summary(totals);
    out["polls"] = summary(polls);
    out["typical"] = requests[typical];
    out["typical_total"] = median;
    out["typical_polls"] = polls[typical];
    printf("%s\n", out.dump().c_str());
    return 0;
}

}  // namespace wlcbench
