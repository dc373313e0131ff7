// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Base fixture for tests that call the library on a temporary driver tree:
// the tree is set up and the library initialised before each case, and no
// descriptor may be left open after it.

#include <memory>

#include <gtest/gtest.h>

#include "support/driver_dir.h"
#include "support/isolation.h"
#include "support/log_capture.h"

namespace wlctest {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        leakCheck_ = std::make_unique<DescriptorLeakCheck>();
        ASSERT_EQ(driver.init(), 0);
    }
    void TearDown() override { leakCheck_.reset(); }

    DriverDir driver;

private:
    std::unique_ptr<DescriptorLeakCheck> leakCheck_;
};

}  // namespace wlctest
