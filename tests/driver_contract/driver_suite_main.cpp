// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// main() of the driver-contract suite: on the kernel driver
// (WLC_TEST_DRIVER=kernel) the tests run as they are; on wlcsim they skip
// (exit 77) where FUSE is missing, as the other simulator suites do.
#include <gtest/gtest.h>

#include "driver_backend.h"
#include "support/sim_harness.h"

int main(int argc, char **argv) {
    if (wlctest::kernelDriverSelected()) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    return wlctest::runSimulatorSuite(argc, argv);
}
