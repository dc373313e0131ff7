// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/sim_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#ifndef WLCSIM_BINARY
#define WLCSIM_BINARY "wlcsim"
#endif

namespace wlctest {

bool simulatorTestsRequired() {
    const char *require = getenv("WLC_REQUIRE_SIM");
    return require && strcmp(require, "1") == 0;
}

bool requireSimulatorOrSkip() {
    // WLCSIM_FUSE_DEVICE stands in for /dev/fuse, as it does for wlcsim, so
    // that the skip itself can be tested.
    if (wlcsim::Testbed::fuseAvailable()) return true;
    const char *device = getenv("WLCSIM_FUSE_DEVICE");
    if (!device || !*device) device = "/dev/fuse";
    if (simulatorTestsRequired()) {
        fprintf(stderr,
                "FAIL: %s is missing but WLC_REQUIRE_SIM=1 requires the "
                "driver simulator tests to run\n",
                device);
        return false;
    }
    fprintf(stderr,
            "SKIP: %s is missing, so the driver simulator (FUSE) cannot run; "
            "set WLC_REQUIRE_SIM=1 to make this a failure\n",
            device);
    exit(kSkipExitCode);
}

int runSimulatorSuite(int argc, char **argv, bool (*alsoRequired)()) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (!listing && (!requireSimulatorOrSkip() || (alsoRequired && !alsoRequired()))) return 1;
    return RUN_ALL_TESTS();
}

SimHarness::SimHarness() = default;

SimHarness::~SimHarness() {
    // A simulator that crashed or failed a sanitizer check fails the test
    // that ran it.
    int status = stop();
    if (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "wlcsim did not exit cleanly (wait status " << status << "): " << bed_.log();
    }
}

bool SimHarness::start(const std::string &scenarioJson, const std::vector<std::string> &args) {
    wlcsim::Options options;
    options.wlcsim = WLCSIM_BINARY;
    const char *override = getenv("WLCSIM_BINARY");
    if (override && *override) options.wlcsim = override;
    options.scenarioJson = scenarioJson;
    options.args = args;
    return bed_.start(options);
}

int SimHarness::stop(int signal) { return bed_.stop(signal); }

nlohmann::json SimHarness::state() const {
    try {
        return nlohmann::json::parse(bed_.state().json, nullptr, false);
    } catch (const wlcsim::TestbedError &) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

}  // namespace wlctest
