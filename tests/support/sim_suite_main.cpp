// main() of the simulator-based suites (library wlc_sim_suite_main, as
// GTest::gtest_main for the others): runs the tests, or skips them (exit 77)
// where FUSE is missing; listing the tests never needs FUSE.
#include <cstring>

#include <gtest/gtest.h>

#include "support/sim_harness.h"

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (!listing && !wlctest::requireSimulatorOrSkip())
        return 1;
    return RUN_ALL_TESTS();
}
