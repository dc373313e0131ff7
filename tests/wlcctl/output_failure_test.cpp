// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Output that could not be written is an error: every command of wlcctl and
// every mode of wlcctl-timeline, with stdout on /dev/full, closed, or a pipe
// whose reader has gone (SIGPIPE ignored), exits 74 and says why; an export
// that does not fit on its file system leaves the file as it was.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using wlcctltest::RunOptions;
using wlcctltest::StdoutTo;

const std::string kCapture = std::string(WLC_TIMELINE_CAPTURES) + "/session.wlcsim.jsonl";

struct Command {
    const char *name;
    const char *program;  // the binary
    const char *tool;     // the name its messages start with
    std::vector<std::string> args;
};

// Commands that write something without a driver: offline helpers, the
// help, the conformance run that finds no driver, each timeline mode.
std::vector<Command> commands() {
    return {
        {"crc", WLCCTL_TEST_BINARY, "wlcctl", {"crc", "0102"}},
        {"crc_json", WLCCTL_TEST_BINARY, "wlcctl", {"--json", "crc", "0102"}},
        {"help", WLCCTL_TEST_BINARY, "wlcctl", {"--help"}},
        {"conformance", WLCCTL_TEST_BINARY, "wlcctl", {"--dev-dir", "/nonexistent", "conformance"}},
        {"conformance_json",
         WLCCTL_TEST_BINARY,
         "wlcctl",
         {"--json", "--dev-dir", "/nonexistent", "conformance"}},
        {"timeline_text", WLCCTL_TIMELINE_BINARY, "wlcctl-timeline", {kCapture}},
        {"timeline_chrome", WLCCTL_TIMELINE_BINARY, "wlcctl-timeline", {"--chrome", kCapture}},
        {"timeline_html", WLCCTL_TIMELINE_BINARY, "wlcctl-timeline", {"--html", kCapture}},
    };
}

struct Sink {
    const char *name;
    StdoutTo to;
    const char *path;
    int error;  // what the writes fail with
};

const Sink kSinks[] = {
    {"dev_full", StdoutTo::File, "/dev/full", ENOSPC},
    {"closed", StdoutTo::Closed, "", EBADF},
    {"reader_gone", StdoutTo::ReaderGone, "", EPIPE},
};

RunOptions optionsFor(const Command &command) {
    RunOptions options;
    options.program = command.program;
    return options;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OutputFailure, EveryCommandExits74WhenItsOutputCannotBeWritten) {
    for (const Command &command : commands()) {
        // Written as usual, it succeeds (conformance without a driver: 4).
        const wlcctltest::ToolResult usual = wlcctltest::runTool(command.args, 60000, optionsFor(command));
        ASSERT_TRUE(usual.exitCode == 0 || usual.exitCode == 4) << command.name << ": " << usual.err;
        ASSERT_FALSE(usual.out.empty()) << command.name;
        for (const Sink &sink : kSinks) {
            SCOPED_TRACE(std::string(command.name) + " to " + sink.name);
            RunOptions options = optionsFor(command);
            options.stdoutTo = sink.to;
            options.stdoutPath = sink.path;
            const wlcctltest::ToolResult result = wlcctltest::runTool(command.args, 60000, options);
            EXPECT_EQ(result.exitCode, 74) << result.err;
            const std::string line =
                std::string(command.tool) + ": cannot write the output: " + std::strerror(sink.error) + "\n";
            ASSERT_GE(result.err.size(), line.size()) << result.err;
            EXPECT_EQ(result.err.substr(result.err.size() - line.size()), line) << result.err;
        }
    }
}

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wlc-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/out";
    }
    void TearDown() override {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    // Runs wlcctl-timeline with stdout on the file, which may grow to
    // @p limit bytes: the writes past it are cut short, then fail (EFBIG),
    // as on a file system that fills up.
    wlcctltest::ToolResult run(const std::vector<std::string> &args, long limit, bool append) {
        RunOptions options;
        options.program = WLCCTL_TIMELINE_BINARY;
        options.stdoutTo = StdoutTo::File;
        options.stdoutPath = path_;
        options.appendToFile = append;
        options.fileSizeLimit = limit;
        return wlcctltest::runTool(args, 60000, options);
    }
    wlcctltest::ToolResult runTo(const std::string &path, const std::vector<std::string> &args, bool append) {
        RunOptions options;
        options.program = WLCCTL_TIMELINE_BINARY;
        options.stdoutTo = StdoutTo::File;
        options.stdoutPath = path;
        options.appendToFile = append;
        return wlcctltest::runTool(args, 60000, options);
    }
    std::string dir_;
    std::string path_;
};

// A file system of 8 KiB (a tmpfs in a mount namespace of this test's
// process), so that the export fills it; the spool stays in TMPDIR.
TEST_F(OutputFile, AnExportOnAFullFileSystemLeavesTheFileAsItWas) {
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    const std::string small = dir_ + "/small";
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8k") != 0) {
        rmdir(small.c_str());
        GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
    }
    const std::string full = small + "/out";
    for (const char *mode : {"--html", "--chrome"}) {
        SCOPED_TRACE(mode);
        const wlcctltest::ToolResult whole = run({mode, kCapture}, 0, false);
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        ASSERT_GT(readFile(path_).size(), 8192U) << "the export fits the file system";
        // A new file: nothing of the export is left in it.
        const wlcctltest::ToolResult cut = runTo(full, {mode, kCapture}, false);
        EXPECT_EQ(cut.exitCode, 74) << cut.err;
        EXPECT_EQ(cut.err,
                  std::string("wlcctl-timeline: cannot write the output: ") + std::strerror(ENOSPC) + "\n");
        EXPECT_EQ(readFile(full), "");
        // Appended to a file: what it held before is all it holds.
        std::ofstream(full, std::ios::binary) << "before\n";
        const wlcctltest::ToolResult appended = runTo(full, {mode, kCapture}, true);
        EXPECT_EQ(appended.exitCode, 74) << appended.err;
        EXPECT_EQ(readFile(full), "before\n");
        unlink(full.c_str());
    }
    umount(small.c_str());
    rmdir(small.c_str());
}

TEST_F(OutputFile, TheTextTimelineCutShortSaysSo) {
    const wlcctltest::ToolResult whole = run({kCapture}, 0, false);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const std::string text = readFile(path_);
    ASSERT_GT(text.size(), 200U);
    const wlcctltest::ToolResult cut = run({kCapture}, static_cast<long>(text.size() - 100), false);
    EXPECT_EQ(cut.exitCode, 74) << cut.err;
    EXPECT_EQ(cut.err,
              std::string("wlcctl-timeline: cannot write the output: ") + std::strerror(EFBIG) + "\n");
    // Written as it is read, the text keeps what it could write.
    EXPECT_EQ(readFile(path_), text.substr(0, text.size() - 100));
}

}  // namespace
