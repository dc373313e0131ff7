// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// report: the table, from the JSON files of a run.
#include "request_bench.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace wlcbench {

namespace {

// A file that cannot be opened and one that does not parse both come back as null. The report
// functions test for that and leave out a section or print "-", so a partial set of results still
// gives a table.
json load(const std::string &path) {
    std::ifstream file(path);
    if (!file) return json();
    // The false turns exceptions off: a syntax error yields a discarded value, which the next line
    // maps to null.
    json value = json::parse(file, nullptr, false);
    return value.is_discarded() ? json() : value;
}

double num(const json &value, const char *key, double otherwise = -1) {
    // The reference is const, and operator[] on a const object must not be given a missing key, so
    // contains() has to be tested before the lookup. A null value or a non-numeric member also
    // gives the fallback.
    if (!value.is_object() || !value.contains(key) || !value[key].is_number()) return otherwise;
    return value[key].get<double>();
}

// "median [min-max]" of a summary, scaled.
std::string spread(const json &s, double scale, int decimals) {
    // A missing summary and one with no samples both print as "-", so callers can pass a member
    // without checking it first.
    if (!s.is_object() || num(s, "n", 0) == 0) return "-";
    char text[96];
    // With scale 1e-3 and one decimal, a median of 12345 ns, a minimum of 11800 and a maximum of
    // 15020 print as "12.3 [11.8-15.0]".
    snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, num(s, "median") * scale, decimals,
             num(s, "min") * scale, decimals, num(s, "max") * scale);
    return text;
}

// System calls that the attribute sequence needs when both done flags are
// already set at their first read; each wait on a flag adds a poll and the
// re-read through a fresh descriptor (close, open, read).
//   wpc_ready: open read close                   3  (prop, auth)
//   pacing sleep: nanosleep                      1  (clock_gettime is vDSO)
//   authtype: access open write close            4  (auth)
//   rxdata discard: open read close              3
//   stream: access open write close              4  (prop, auth)
//   txdata: open write close                     3
//   txlen: open write close                      3
//   txdone, rxdone: open read close              3 + 3
//   rxlen: open read close                       3
//   rxdata: open read close                      3
int minimumSyscalls(const std::string &kind) {
    // In order: the pacing sleep, rxdata discard, txdata, txlen, the two done flags, rxlen and the
    // rxdata read.
    const int common = 1 + 3 + 3 + 3 + 6 + 3 + 3;  // 22
    if (kind == "bidi") return common;
    if (kind == "prop") return common + 3 + 4;  // 29
    // Reached by any kind other than bidi and prop: 3 for wpc_ready, 4 for stream and 4 for
    // authtype on top of the common 22.
    return common + 3 + 4 + 4;                  // 33
}
constexpr int kSyscallsPerWait = 4;

// Heap allocations a design on buffered streams cannot avoid: fopen
// allocates the FILE, one per stream (done flags are plain descriptors).
//   bidi: rxdata discard, txdata, txlen, rxlen, rxdata          5
//   prop: + wpc_ready, stream                                   7
//   auth: + authtype                                            8
int minimumAllocs(const std::string &kind) {
    if (kind == "bidi") return 5;
    if (kind == "prop") return 7;
    return 8;
}

// These names serve as file name prefixes (prop.run.json), as row labels and as arguments to the
// two minimum functions. Those treat an unknown name as auth, so a kind added here needs its own
// branch in both.
const char *const kKinds[] = {"prop", "bidi", "auth"};

void reportMicro(const std::string &dir) {
    json micro = load(dir + "/micro.json");
    if (!micro.is_object() || !micro.contains("benchmarks")) return;
    printf("\nMicro-benchmarks (status reads include open/read/close of a tmpfs file)\n");
    printf("  %-28s %12s %14s\n", "benchmark", "ns/call", "throughput");
    for (const json &b : micro["benchmarks"]) {
        // Google Benchmark also writes aggregate entries such as means when it repeats a
        // benchmark; only the single runs are listed. An entry without run_type counts as a run.
        if (b.value("run_type", std::string("iteration")) != "iteration") continue;
        double ns = b.value("cpu_time", 0.0);
        std::string unit = b.value("time_unit", std::string("ns"));
        // The column is in ns, so a time of 1.5 with unit "us" becomes 1500.
        if (unit == "us") ns *= 1e3;
        if (unit == "ms") ns *= 1e6;
        // Stays empty, and prints as a blank column, when the benchmark reports neither rate.
        // Bytes per second win over items when both are present.
        char throughput[48] = "";
        if (b.contains("bytes_per_second") && b["bytes_per_second"].get<double>() > 0) {
            snprintf(throughput, sizeof throughput, "%.1f MB/s", b["bytes_per_second"].get<double>() / 1e6);
        } else if (b.contains("items_per_second")) {
            snprintf(throughput, sizeof throughput, "%.1f M items/s",
                     b["items_per_second"].get<double>() / 1e6);
        }
        std::string name = b.value("name", std::string());
        std::string label = b.value("label", std::string());
        if (!label.empty()) name += " " + label;
        printf("  %-28s %12.1f %14s\n", name.c_str(), ns, throughput);
    }
}

void reportRequests(const std::string &dir) {
    bool any = false;
    for (const char *kind : kKinds) {
        for (const char *pass : {".run.json", ".plain.json", ".sys.json"}) {
            // One readable file for one kind is enough to print the heading.
            if (!load(dir + "/" + kind + pass).is_null()) any = true;
        }
    }
    if (!any) return;

    printf("\nRequest path, pad answering at once (median [min-max] per request)\n");
    printf(
        "  CPU: process CPU time over the call (sleeps cost none), against wlcsim (FUSE round trips\n"
        "  included) and against plain tmpfs files; syscalls and polls counted with strace\n");
    printf("  %-5s %-20s %-20s %-12s %-16s %-8s %-12s %-8s %-12s\n", "kind", "CPU us wlcsim", "CPU us tmpfs",
           "syscalls", "minimum", "polls", "heap allocs", "minimum", "heap frees");
    for (const char *kind : kKinds) {
        json run = load(dir + "/" + kind + ".run.json");
        json plain = load(dir + "/" + kind + ".plain.json");
        json sys = load(dir + "/" + kind + ".sys.json");
        // A kind with no results gets no row; with some of its three files, the columns of the
        // others show "-".
        if (run.is_null() && plain.is_null() && sys.is_null()) continue;
        std::string minimum = "-";
        std::string polls = "-";
        if (sys.is_object()) {
            const int typicalPolls = sys.value("typical_polls", 0);
            // The floor rises with the polls seen in the typical request, since each wait costs
            // four calls. For prop with two polls it is 29 + 2 * 4 = 37, shown as "37 (29+8)";
            // without polls just "29".
            minimum = std::to_string(minimumSyscalls(kind) + kSyscallsPerWait * typicalPolls);
            if (typicalPolls > 0) {
                minimum += " (" + std::to_string(minimumSyscalls(kind)) + "+" +
                           std::to_string(kSyscallsPerWait * typicalPolls) + ")";
            }
            polls = spread(sys["polls"], 1, 0);
        }
        // Heap calls do not depend on the target; take them from either run.
        const json &heap = run.is_object() && run.contains("heap_allocs") ? run : plain;
        // Tested again because the choice above falls back to plain without looking for counts
        // there. If neither run has them, the measured columns show "-" while the minimum is still
        // printed.
        const bool counted = heap.is_object() && heap.contains("heap_allocs");
        printf("  %-5s %-20s %-20s %-12s %-16s %-8s %-12s %-8d %-12s\n", kind,
               run.is_object() ? spread(run["cpu_ns"], 1e-3, 1).c_str() : "-",
               plain.is_object() ? spread(plain["cpu_ns"], 1e-3, 1).c_str() : "-",
               sys.is_object() ? spread(sys["total"], 1, 0).c_str() : "-", minimum.c_str(), polls.c_str(),
               counted ? spread(heap["heap_allocs"], 1, 0).c_str() : "-", minimumAllocs(kind),
               counted ? spread(heap["heap_frees"], 1, 0).c_str() : "-");
    }
    for (const char *kind : kKinds) {
        json sys = load(dir + "/" + kind + ".sys.json");
        // A second pass, so that these breakdown lines follow the finished table instead of
        // splitting its rows.
        if (!sys.is_object() || !sys.contains("typical")) continue;
        printf("  %s, one request of %d calls:", kind, sys.value("typical_total", 0));
        // An explicit iterator is used because a range-for over a JSON object yields the values
        // without their keys, and the call name is the key.
        for (auto it = sys["typical"].begin(); it != sys["typical"].end(); ++it) {
            printf(" %s %d", it.key().c_str(), it.value().get<int>());
        }
        printf("\n");
    }
}

void reportPacing(const std::string &dir) {
    bool headed = false;
    for (const char *kind : kKinds) {
        json trace = load(dir + "/" + kind + ".trace.json");
        if (!trace.is_object()) continue;
        const json &gap = trace["pacing_gap_ms"];
        // A trace without gaps is skipped before the heading is considered, so the heading appears
        // once, ahead of the first kind that has data, or not at all.
        if (num(gap, "n", 0) == 0) continue;
        if (!headed) {
            printf(
                "\nPacing: gap from one answer read to the next request's first paced driver access (ms)\n");
            printf("  %-5s %6s %9s %9s %9s %8s %12s\n", "kind", "gaps", "min", "median", "max", "<249",
                   "off by >1ms");
            headed = true;
        }
        // The gap count goes through num(), which returns a double, hence %6.0f; the two counters
        // are read as integers and default to 0.
        printf("  %-5s %6.0f %9.3f %9.3f %9.3f %8d %12d\n", kind, num(gap, "n"), num(gap, "min"),
               num(gap, "median"), num(gap, "max"), trace.value("pacing_below_249", 0),
               trace.value("pacing_outside_1ms", 0));
    }
}

void reportWake(const std::string &dir) {
    json wake = load(dir + "/wake.trace.json");
    // The trace decides whether this section appears; the run and syscall files only add lines to
    // it.
    if (!wake.is_object()) return;
    json wakeRun = load(dir + "/wake.run.json");
    json wakeSys = load(dir + "/wake.sys.json");
    printf(
        "\nWake-up: done flag raised by the simulator -> library reopens it -> reads it set\n"
        "  (us from the simulator's change event, median [min-max])\n");
    // The first element is printed as the txdone delay and the second as the rxdone delay.
    if (wakeRun.is_object() && wakeRun["delays_ms"].is_array()) {
        printf("  (simulator delays txdone %d ms, rxdone %d ms, so the library is asleep in poll)\n",
               wakeRun["delays_ms"][0].get<int>(), wakeRun["delays_ms"][1].get<int>());
    }
    for (const char *flag : {"txdone", "rxdone"}) {
        const json &f = wake[flag];
        printf("  %-7s reopen %-24s read %-24s waited %d, already set %d, FUSE polls/request %s\n", flag,
               spread(f["reopen_us"], 1, 1).c_str(), spread(f["wake_us"], 1, 1).c_str(), f.value("waited", 0),
               f.value("already_set", 0), spread(f["polls_per_request"], 1, 0).c_str());
    }
    printf("  rxdone raised -> answer bytes read: %s us\n",
           spread(wake["rxdone_to_answer_us"], 1, 1).c_str());
    if (wakeRun.is_object()) {
        printf("  CPU per request with these waits: %s us\n", spread(wakeRun["cpu_ns"], 1e-3, 1).c_str());
    }
    if (wakeSys.is_object()) {
        // The minimum here assumes one wait on each done flag, 29 + 8 = 37 for prop, whereas
        // reportRequests() scales it by the polls observed.
        printf("  syscalls per request with these waits: %s, minimum %d (%d + %d for two waits), polls %s\n",
               spread(wakeSys["total"], 1, 0).c_str(), minimumSyscalls("prop") + 2 * kSyscallsPerWait,
               minimumSyscalls("prop"), 2 * kSyscallsPerWait, spread(wakeSys["polls"], 1, 0).c_str());
    }
}

void reportWait(const std::string &dir) {
    json wait = load(dir + "/wait.json");
    if (!wait.is_object()) return;
    printf("\nCPU while waiting: proprietary request, rxdone raised N ms after txdone (median [min-max])\n");
    const struct {
        // Member of wait.json that holds the summaries for this row.
        const char *key;
        // The N printed for the row: fixed at 0 for the immediate request, read from the file for
        // the other two.
        int ms;
    } rows[] = {
        {"immediate", 0}, {"short", wait.value("short_wait_ms", 0)}, {"waiting", wait.value("wait_ms", 0)}};
    for (const auto &row : rows) {
        // wait is not const, so a missing key yields a null here and spread() prints "-" for its
        // columns.
        const json &r = wait[row.key];
        printf("  N = %4d ms: wall %-26s ms  CPU %-26s us  switches %s\n", row.ms,
               spread(r["wall_ns"], 1e-6, 1).c_str(), spread(r["cpu_ns"], 1e-3, 1).c_str(),
               spread(r["voluntary_switches"], 1, 0).c_str());
    }
    // Subtracting the short wait's median removes the cost that both requests share and leaves
    // what the extra waiting time adds. Dividing by 1e3 turns ns into us.
    const double extraCpu =
        num(wait["waiting"]["cpu_ns"], "median") / 1e3 - num(wait["short"]["cpu_ns"], "median") / 1e3;
    const double extraSwitches = num(wait["waiting"]["voluntary_switches"], "median") -
                                 num(wait["short"]["voluntary_switches"], "median");
    // With waits of 2000 and 10 ms the line speaks of a 1990 ms longer wait.
    printf("  the %d ms longer wait adds %.1f us of CPU and %.0f context switches (medians)\n",
           wait.value("wait_ms", 0) - wait.value("short_wait_ms", 0), extraCpu, extraSwitches);
    printf("  (voluntary context switches of the process: every FUSE round trip and every wake is one)\n");
}

}  // namespace

// The sections are independent and each returns early when its input is missing, so their order
// only sets the layout. main() has already removed the program and subcommand names, which makes
// argv[0] the results directory.
int commandReport(int argc, char **argv) {
    if (argc < 1) fail("usage: report RESULTS_DIR");
    const std::string dir = argv[0];
    reportMicro(dir);
    reportRequests(dir);
    reportPacing(dir);
    reportWake(dir);
    reportWait(dir);
    return 0;
}

}  // namespace wlcbench
