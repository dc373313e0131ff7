// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// main() of the simulator-based suites (library wlc_sim_suite_main, as
// GTest::gtest_main for the others): runs the tests, or skips them (exit 77)
// where FUSE is missing; listing the tests never needs FUSE.
#include "support/sim_harness.h"

int main(int argc, char **argv) { return wlctest::runSimulatorSuite(argc, argv); }
