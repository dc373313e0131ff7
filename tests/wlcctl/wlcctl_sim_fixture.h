// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The fixture of the wlcctl tests against the driver simulator: a fresh
// simulator per test, and wlcctl run on it with the directory options.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/sim_harness.h"
#include "tool_runner.h"

namespace wlcctltest {

using json = nlohmann::json;

class WlcctlSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.start()) << sim_.error();
        // The harness exports the directories; the tests give them as options.
        unsetenv("VENDOR_VELTRA_WLC_DEV_DIR");
        unsetenv("VENDOR_VELTRA_WLC_PSP_DIR");
        unsetenv("VENDOR_VELTRA_BATT_PSP_DIR");
        unsetenv("WLCPROTO_LOG_LEVEL");
    }

    std::vector<std::string> withDirs(const std::vector<std::string> &args) const {
        std::vector<std::string> all = {"--dev-dir",           sim_.deviceDir(), "--psp-dir",
                                        sim_.powerSupplyDir(), "--batt-dir",     sim_.batteryDir()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // Runs wlcctl on the simulator with the library silent, so that stderr
    // holds only wlcctl's own messages.
    ToolResult run(const std::vector<std::string> &args, const RunOptions &options = {}) const {
        std::vector<std::string> all = withDirs({"-qq"});
        all.insert(all.end(), args.begin(), args.end());
        return runTool(all, 60000, options);
    }

    void TearDown() override {
        for (const std::string &file : files_)
            unlink(file.c_str());
        if (!filesDir_.empty()) rmdir(filesDir_.c_str());
    }

    // Writes @p content to a file of a temporary directory of this test
    // (removed at its end) and returns the file's path.
    std::string writeFile(const std::string &name, const std::string &content) {
        if (filesDir_.empty()) {
            char pattern[] = "/tmp/wlcctl-files-XXXXXX";
            filesDir_ = mkdtemp(pattern);
        }
        const std::string path = filesDir_ + "/" + name;
        FILE *file = fopen(path.c_str(), "we");
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr) {
            fwrite(content.data(), 1, content.size(), file);
            fclose(file);
        }
        files_.push_back(path);
        return path;
    }

    json runJson(const std::vector<std::string> &args, int expectedExit = 0) const {
        std::vector<std::string> all = {"--json"};
        all.insert(all.end(), args.begin(), args.end());
        ToolResult result = run(all);
        EXPECT_EQ(result.exitCode, expectedExit) << result.err;
        json doc = json::parse(result.out, nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << "not JSON: " << result.out;
        return doc;
    }

    void command(const std::string &line) { ASSERT_TRUE(sim_.command(line)) << line; }

    wlctest::SimHarness sim_;

private:
    std::string filesDir_;
    std::vector<std::string> files_;
};

}  // namespace wlcctltest
