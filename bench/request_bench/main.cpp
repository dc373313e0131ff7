// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The request path against the driver simulator (wlcsim): CPU time, heap
// calls and system calls per request, how soon the library returns once a
// done flag rises, how exactly it keeps the 250 ms request gap, and what a
// long wait costs in CPU.
//
// Each subcommand prints one JSON object on stdout; scripts/run-bench.sh
// collects them and "report" turns them into the table.
//
//   run MOUNT KIND COUNT [--delays TX,RX] [--mark]
//       COUNT measured requests of KIND (prop, bidi, auth) after one
//       warm-up request, with the simulator's done-flag delays set to TX and
//       RX ms (default 0,0: the pad answers at once). With --mark each
//       measured request is bracketed by two access() calls on
//       /wlcbench-mark/... so that an strace log can be cut per request.
//       Heap calls are counted when alloc_counter.so is preloaded.
//       MOUNT "--plain" runs against plain files on tmpfs instead: both done
//       flags read 1 and the answer for the next request is put in place
//       before each one, so the figures show the library with the cheapest
//       file I/O the kernel has, without the simulator's FUSE round trips.
//   wait MOUNT WAIT_MS [REPEAT]
//       A proprietary request whose answer comes WAIT_MS after txdone, next
//       to one answered at once and one after 10 ms, REPEAT times: wall and
//       process CPU time, and how often the process was woken.
//   syscalls STRACE_LOG
//       System calls per marked request, from `strace -f -o STRACE_LOG`.
//   trace TRACE [OFFSET]
//       Pacing gaps and wake-up latencies from the simulator's trace,
//       reading from byte OFFSET on.
//   report RESULTS_DIR
//       The table, from the JSON files the script saved in RESULTS_DIR.

#include <cstdio>
#include <string>

#include "request_bench.h"

int main(int argc, char **argv) {
    using namespace wlcbench;
    if (argc < 2) {
        fprintf(stderr, "usage: wlc_request_bench run|wait|syscalls|trace|report ...\n");
        return 64;
    }
    const std::string command = argv[1];
    if (command == "run") return commandRun(argc - 2, argv + 2);
    if (command == "wait") return commandWait(argc - 2, argv + 2);
    if (command == "syscalls") return commandSyscalls(argc - 2, argv + 2);
    if (command == "trace") return commandTrace(argc - 2, argv + 2);
    if (command == "report") return commandReport(argc - 2, argv + 2);
    fprintf(stderr, "wlc_request_bench: unknown command '%s'\n", command.c_str());
    return 64;
}
