// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wait: what a long done-flag wait costs in CPU and wakes.
#include "request_bench.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <nlohmann/json.hpp>

namespace wlcbench {

namespace {

constexpr int kShortWaitMs = 10;

}  // namespace

int commandWait(int argc, char **argv) {
    if (argc < 2) fail("usage: wait MOUNT WAIT_MS [REPEAT]");
    const std::string mount = argv[0];
    const int waitMs = atoi(argv[1]);
    const int repeat = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    pointLibraryAt(mount);
    Request request(Kind::kProp);

    setDelays(mount, 0, 0);
    if (request.send() != WLC_OK) fail("warm-up request failed");

    struct Sample {
        std::vector<int64_t> wallNs, cpuNs, switches;
    };
    auto timed = [&](Sample &into) {
        rusage usage0{}, usage1{};
        getrusage(RUSAGE_SELF, &usage0);
        const int64_t wall0 = clockNs(CLOCK_MONOTONIC);
        const int64_t cpu0 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        WlcStatus status = request.send(waitMs + 5000);
        const int64_t cpu1 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        const int64_t wall1 = clockNs(CLOCK_MONOTONIC);
        getrusage(RUSAGE_SELF, &usage1);
        if (status != WLC_OK) fail("request failed: status " + std::to_string(status));
        into.wallNs.push_back(wall1 - wall0);
        into.cpuNs.push_back(cpu1 - cpu0);
        into.switches.push_back(usage1.ru_nvcsw - usage0.ru_nvcsw);
    };

    // The same request answered at once, after a short wait and after the
    // long one. Short and long take the same path (one poll, one reopen of
    // rxdone), so their difference is what the length of a wait costs: CPU
    // time, and the times the thread was woken (voluntary context switches).
    Sample immediate, shortWait, longWait;
    for (int i = 0; i < repeat; ++i) {
        setDelays(mount, 0, 0);
        timed(immediate);
        setDelays(mount, 0, kShortWaitMs);
        timed(shortWait);
        setDelays(mount, 0, waitMs);
        timed(longWait);
    }
    setDelays(mount, 0, 0);

    auto toJson = [](const Sample &sample) {
        json out;
        out["wall_ns"] = summary(sample.wallNs);
        out["cpu_ns"] = summary(sample.cpuNs);
        out["voluntary_switches"] = summary(sample.switches);
        return out;
    };
    json out;
    out["wait_ms"] = waitMs;
    out["short_wait_ms"] = kShortWaitMs;
    out["immediate"] = toJson(immediate);
    out["short"] = toJson(shortWait);
    out["waiting"] = toJson(longWait);
    printf("%s\n", out.dump().c_str());
    return 0;
}

}  // namespace wlcbench
