// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Runs the driver simulator (wlcsim) for one of our tests, on the test bed
// that other projects use (wlcsim/testbed.h): a fresh temporary mount
// point, the three directory settings pointed at it, helpers to steer it
// through its control file and to read its trace, and a teardown that always
// unmounts it and reaps the process, also when the test failed. A simulator
// that does not exit cleanly (a crash, a sanitizer report) fails the test.

#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "wlcsim/testbed.h"

namespace wlctest {

// Exit code that CTest counts as a skipped test (SKIP_RETURN_CODE 77).
constexpr int kSkipExitCode = 77;

// True when WLC_REQUIRE_SIM=1 makes a missing requirement of the simulator
// tests (FUSE, strace) a failure instead of a skip.
bool simulatorTestsRequired();

// True when the simulator can run here (/dev/fuse exists). Otherwise, when
// WLC_REQUIRE_SIM=1 is set, false; else prints why and exits with 77.
// Call it from main() before the tests run.
bool requireSimulatorOrSkip();

// The main() of a simulator suite: runs its tests, or stops before them where
// requireSimulatorOrSkip() (and then @p alsoRequired, if given, with the same
// contract) says so: 1 with WLC_REQUIRE_SIM=1, else a skip (77). Listing the
// tests (--gtest_list_tests) needs neither.
int runSimulatorSuite(int argc, char **argv, bool (*alsoRequired)() = nullptr);

class SimHarness {
public:
    SimHarness();
    ~SimHarness();
    SimHarness(const SimHarness &) = delete;
    SimHarness &operator=(const SimHarness &) = delete;

    // Mounts wlcsim, optionally with a scenario (JSON text) and extra command
    // line arguments, waits (at most 5 s) until it answers, and sets
    // VENDOR_VELTRA_WLC_DEV_DIR, VENDOR_VELTRA_WLC_PSP_DIR and
    // VENDOR_VELTRA_BATT_PSP_DIR. Returns false with a message in error().
    bool start(const std::string &scenarioJson = "", const std::vector<std::string> &args = {});
    // Sends @p signal (SIGTERM by default), then after 5 s SIGKILL and a
    // lazy unmount; always reaps. Returns wlcsim's exit status as waitpid
    // gives it (-1 if it was not running).
    int stop(int signal = 15);

    bool running() const { return bed_.running(); }
    pid_t pid() const { return bed_.pid(); }
    const std::string &error() const { return bed_.error(); }
    // wlcsim's own stderr so far (after stop(): what it wrote in its run).
    std::string simulatorLog() const { return bed_.log(); }

    const std::string &mountPoint() const { return bed_.mountPoint(); }
    std::string deviceDir() const { return bed_.deviceDir(); }
    std::string powerSupplyDir() const { return bed_.powerSupplyDir(); }
    std::string batteryDir() const { return bed_.batteryDir(); }
    // Path of an attribute by its control name ("txlen", "serial_number",
    // "battery/fan_level").
    std::string path(const std::string &attr) const { return bed_.path(attr); }

    // One control command ("fault bad_crc"); true when wlcsim accepted it.
    bool command(const std::string &line) const { return bed_.command(line); }
    // The current contents of an attribute, read with plain syscalls (this
    // read is traced like any other).
    std::string read(const std::string &attr) const { return bed_.read(attr); }
    // control/state parsed.
    nlohmann::json state() const;

    // Trace events so far, from the given mark on (see traceMark()), as the
    // test bed reads them: one wlcsim::TraceEvent per line, decoded by the
    // capture library's trace reader.
    std::vector<wlcsim::TraceEvent> trace(size_t fromMark = 0) const { return bed_.trace(fromMark); }
    // Number of events traced so far; pass it to trace() to see only later ones.
    size_t traceMark() const { return bed_.traceMark(); }
    // The trace events of kind @p ev (and, if given, attribute @p attr).
    std::vector<wlcsim::TraceEvent> traceEvents(const std::string &ev, const std::string &attr = "",
                                                size_t fromMark = 0) const {
        return bed_.events(ev, attr, fromMark);
    }
    // Waits for the first event of kind @p ev (and attribute @p attr) from
    // @p fromMark on, as wlcsim::Testbed::waitFor: returns it, or throws
    // wlcsim::TestbedError (which fails the test) when none comes within
    // @p timeoutMs or wlcsim ends first.
    wlcsim::TraceEvent waitFor(const std::string &ev, const std::string &attr = "", size_t fromMark = 0,
                               int timeoutMs = 5000) const {
        return bed_.waitFor(ev, attr, fromMark, timeoutMs);
    }

    // The fixture underneath, for its typed control calls.
    wlcsim::Testbed &testbed() { return bed_; }

private:
    wlcsim::Testbed bed_{wlcsim::Testbed::Deferred{}};
};

}  // namespace wlctest
