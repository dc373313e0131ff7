/*
 * Runs a program to completion with its three standard streams tied to files in a fresh temporary
 * directory, then reads the output files back into the result. Since files take the place of
 * pipes, the parent can simply wait for the child and read afterwards; neither can block on a full
 * pipe.
 */
#include "timeline_runner.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace wlctimelinetest {

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

RunResult runTimeline(const std::vector<std::string> &args, const std::string &input) {
    char dir[] = "/tmp/wlc-timeline-run-XXXXXX";
    RunResult result;
    if (!mkdtemp(dir)) return result;
    const std::string base = dir;
    const std::string in = base + "/in", out = base + "/out", err = base + "/err";
    std::ofstream(in, std::ios::binary) << input;

    std::vector<std::string> argv = {WLCCTL_TIMELINE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int inFd = open(in.c_str(), O_RDONLY);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A child that cannot be set up or executed reports 127, so it differs from the -1 left by
        // a failed mkdtemp or fork.
        if (inFd < 0 || outFd < 0 || errFd < 0) _exit(127);
        dup2(inFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        std::vector<char *> cargv;
        for (std::string &a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = slurp(out);
    result.err = slurp(err);
    // rmdir removes only an empty directory, so the files go first.
    for (const std::string &path : {in, out, err}) unlink(path.c_str());
    rmdir(dir);
    return result;
}

}  // namespace wlctimelinetest
