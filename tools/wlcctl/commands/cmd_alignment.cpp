// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// alignment: one reading, or --watch: re-read at an interval and print each
// change until SIGINT/SIGTERM (or --count changes).
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <iostream>

#include "arguments/numbers.h"
#include "commands.h"
#include "context/command_error.h"
#include "context/context.h"
#include "output/alignment_format.h"
#include "output/output.h"
#include "output/wall_clock.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

constexpr double kDefaultIntervalS = 1.0;
constexpr double kMinIntervalS = 0.01;
constexpr double kMaxIntervalS = 3600.0;

double parseInterval(const std::string &text) {
    if (text.empty()) return kDefaultIntervalS;
    return parseSeconds(text, "interval", kMinIntervalS, kMaxIntervalS);
}

// A watched reading carries the wall-clock time it was taken, so a change
// can be matched with the driver's and the system's logs.
void show(const Context &context, const AlignmentReading &reading, long long elapsedMs, bool watching) {
    const std::string time = watching ? wallClockTimestamp() : "";
    if (context.options.json) {
        Json document = alignmentJson(reading);
        if (watching) {
            document["time"] = time;
            document["elapsed_ms"] = elapsedMs;
        }
        printJson(document);
    } else {
        printLine(watching ? time + " " + formatAlignment(reading) : formatAlignment(reading));
    }
}

int runOnce(const Context &context) {
    context.setUpLibrary();
    errno = 0;
    const AlignmentReading reading = readAlignment();
    const int error = errno;
    if (reading.status != WLC_OK) {
        return reportAttributeFailure(context, "cannot read alignment", reading.status, error,
                                      alignmentJson(reading));
    }
    show(context, reading, 0, false);
    return 0;
}

// SIGINT and SIGTERM are blocked for the whole watch and taken with
// sigtimedwait() as the interval's sleep, so a signal that arrives while the
// driver is being read is not lost and ends the watch at the next wait.
int runWatch(const Context &context, double intervalS, uint64_t maxChanges) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &stopSignals, &previous);

    context.setUpLibrary();
    const auto start = std::chrono::steady_clock::now();
    const double whole = std::floor(intervalS);
    timespec interval;
    interval.tv_sec = static_cast<time_t>(whole);
    interval.tv_nsec = static_cast<long>((intervalS - whole) * 1e9);

    AlignmentReading last;
    uint64_t changes = 0;
    for (;;) {
        const AlignmentReading reading = readAlignment();
        if (changes == 0 || reading != last) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            show(context, reading, static_cast<long long>(elapsed.count()), true);
            last = reading;
            ++changes;
            if (maxChanges != 0 && changes >= maxChanges) break;
            if (!std::cout) break;  // nobody reads the watch any more
        }
        const int signal = sigtimedwait(&stopSignals, nullptr, &interval);
        if (signal > 0) break;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return 0;
}

}  // namespace

int runAlignment(const Context &context, const AlignmentArgs &args) {
    if (!args.watch) {
        if (!args.count.empty()) throw UsageError("--count requires --watch");
        return runOnce(context);
    }
    const double interval = parseInterval(args.interval);
    const uint64_t count = args.count.empty() ? 0 : parseUnsigned(args.count, "count", 1, UINT32_MAX);
    return runWatch(context, interval, count);
}

}  // namespace wlcctl
