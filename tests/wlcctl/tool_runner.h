// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Runs the wlcctl binary as a child process with its stdout and stderr
// captured, either to completion or step by step (for --watch).

#include <string>
#include <sys/types.h>
#include <vector>

namespace wlcctltest {

// Path of the wlcctl binary under test.
std::string wlcctlPath();
// The words that run a binary built for the target: the emulator's in a
// cross build (before the binary's path), none otherwise.
std::vector<std::string> targetEmulator();

struct ToolResult {
    int exitCode = -1;  // -1: killed by a signal or by the hang guard
    int signal = 0;     // the signal that ended it (not the hang guard's)
    std::string out;
    std::string err;
};

// Where a child's stdout goes: the pipe the runner reads (ToolResult::out),
// a file (RunOptions::stdoutPath: /dev/full, a regular file), nowhere (fd 1
// closed), or a pipe whose reader has gone, with SIGPIPE ignored so that the
// writes fail with EPIPE.
enum class StdoutTo { Captured, File, Closed, ReaderGone };

// How a child is started: which program (wlcctl by default), what it reads
// on stdin (nothing by default) and where its stdout goes.
struct RunOptions {
    std::string program;       // empty: wlcctlPath()
    bool hostProgram = false;  // built for the host: no emulator in a cross build
    std::string stdinPath = "/dev/null";
    StdoutTo stdoutTo = StdoutTo::Captured;
    std::string stdoutPath;  // for StdoutTo::File
    bool appendToFile = false;
    // For StdoutTo::File: the largest file the child may write
    // (RLIMIT_FSIZE, SIGXFSZ ignored), 0 for no limit. Writes past it are
    // cut short and then fail, as on a file system that fills up.
    long fileSizeLimit = 0;
};

// Runs wlcctl with @p args to completion; a run that takes longer than
// @p guardMs is killed (and reported as exit code -1).
ToolResult runTool(const std::vector<std::string> &args, int guardMs = 60000, const RunOptions &options = {});

// A wlcctl process that keeps running while the test reads its output.
class ToolProcess {
public:
    explicit ToolProcess(const std::vector<std::string> &args, const RunOptions &options = {});
    ~ToolProcess();
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    // The next line of stdout, without its line end; false at end of output
    // or when no line came within @p timeoutMs.
    bool readLine(std::string *line, int timeoutMs);
    void sendSignal(int signal) const;
    // The process id until wait() has reaped it (-1 after, or when it did
    // not start).
    pid_t pid() const { return pid_; }
    // Closes the read end of stdout, as a reader that has seen enough (`|
    // head`) does: the tool's next write fails.
    void closeOutput();
    // Reads the rest of the output and reaps the process; kills it when it
    // does not end within @p guardMs.
    ToolResult wait(int guardMs);

private:
    bool fill(int timeoutMs);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string outBuffer_;
    std::string errBuffer_;
};

}  // namespace wlcctltest
