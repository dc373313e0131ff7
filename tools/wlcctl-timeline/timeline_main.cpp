// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcctl-timeline: show a captured driver session (a wlcsim trace or an
// strace log) as a text timeline, as Chrome Trace Event JSON, or as one
// self-contained HTML page. Reads the files named, or stdin.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture_input.h"
#include "checked_output.h"
#include "chrome_export.h"
#include "html_export.h"
#include "memory_limit.h"
#include "tool_version.h"
#include "trace_timeline.h"

namespace {

constexpr int kExitUsage = 64;       // EX_USAGE
constexpr int kExitData = 65;        // EX_DATAERR: not a capture
constexpr int kExitNoInput = 66;     // EX_NOINPUT
constexpr int kExitCantCreate = 73;  // EX_CANTCREAT

void usage(std::ostream &out) {
    out << "Usage: wlcctl-timeline [--all | --chrome | --html] [CAPTURE...]\n"
           "Show a captured driver session, a wlcsim trace (wlcsim --trace) or an strace\n"
           "log of the library's process, as a timeline of the driver exchange: which\n"
           "attribute, when (ms from the first step), each done-flag wait, the frames\n"
           "decoded and a summary line per request.\n"
           "  --all     also show the status attributes, not only the request exchange\n"
           "  --chrome  write Chrome Trace Event JSON instead (Perfetto UI, chrome://tracing)\n"
           "  --html    write one self-contained HTML page with the timeline instead\n"
           "  --version   show the version\n"
           "  -h, --help  show this help\n"
           "Reads stdin when no CAPTURE is given (or for \"-\"). Each capture is a session\n"
           "of its own. Exit codes: 0 success, 64 usage error, 65 input that is not a\n"
           "capture, 66 a file that cannot be opened, 70 an input too large for the\n"
           "memory available, 73 no temporary file for --chrome or --html, 74 output\n"
           "that could not all be written (a full disk, a closed stdout or pipe).\n";
}

enum class Output { Text, Chrome, Html };

constexpr int kReadOk = 0;

void reportSkipped(const std::string &name, size_t skipped) {
    if (skipped > 0) {
        std::cerr << "wlcctl-timeline: " << name << ": skipped " << skipped
                  << (skipped == 1 ? " line" : " lines") << " not understood\n";
    }
}

// Reads one capture, handing its steps to @p onStep as they come; an exit
// code other than kReadOk when it cannot be opened, is not a capture or is
// too large for the memory available. A step earlier than the one before
// it is counted and reported: every view counts from the first step.
int readOne(const std::string &file, const wlctimeline::StepHandler &onStep, wlctimeline::Capture *capture) {
    std::string error;
    bool read = false;
    const std::string name = file == "-" ? "stdin" : file;
    size_t backwards = 0;
    bool any = false;
    long long previousNs = 0;
    const wlctimeline::StepHandler counted = [&](wlctimeline::Access &&step) {
        if (any && step.tsNs < previousNs) ++backwards;
        any = true;
        previousNs = step.tsNs;
        onStep(std::move(step));
    };
    try {
        if (file == "-") {
            read = wlctimeline::streamCapture(std::cin, name, counted, capture, &error);
        } else {
            std::ifstream in(file);
            if (!in) {
                std::cerr << "wlcctl-timeline: cannot open " << file << '\n';
                return kExitNoInput;
            }
            read = wlctimeline::streamCapture(in, name, counted, capture, &error);
        }
    } catch (const std::bad_alloc &) {
        std::cout.flush();
        std::cerr << "wlcctl-timeline: " << wlcmemory::tooLargeMessage(name) << '\n';
        return wlcmemory::kExitOutOfMemory;
    }
    if (!read) {
        std::cerr << "wlcctl-timeline: " << name << ": " << error << '\n';
        return kExitData;
    }
    reportSkipped(name, capture->skippedLines);
    if (backwards > 0) {
        std::cerr << "wlcctl-timeline: " << name << ": time went backwards at " << backwards
                  << (backwards == 1 ? " step" : " steps") << "; times count from the first step\n";
    }
    return kReadOk;
}

// The text timeline is written as the capture is read: what it holds is
// the request in progress, not the capture.
int printText(const std::vector<std::string> &files, bool all) {
    for (const std::string &file : files) {
        const std::string name = file == "-" ? "stdin" : file;
        std::optional<wlctimeline::Timeline> timeline;
        wlctimeline::Capture capture;
        auto begin = [&] {
            if (timeline) return;
            if (files.size() > 1) std::cout << "== " << name << '\n';
            timeline.emplace(all, capture.driverEvents());
        };
        const int code = readOne(
            file,
            [&](wlctimeline::Access &&step) {
                begin();
                for (const std::string &line : timeline->feed(step))
                    std::cout << line << '\n';
            },
            &capture);
        if (code != kReadOk) return code;
        begin();
        for (const std::string &line : timeline->finish())
            std::cout << line << '\n';
    }
    return 0;
}

// A file for the export while it is written, already unlinked, so that
// nothing is left of it however the program ends.
bool spoolFile(std::fstream *spool) {
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/wlcctl-timeline-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return false;
    close(fd);
    spool->open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    unlink(path.c_str());
    return spool->is_open();
}

// Both exports are made as the captures are read and spooled to a
// temporary file; only a whole document is copied to stdout, so an export
// that fails (a capture that is not one, too little memory or disk) leaves
// nothing there that looks complete.
int writeExport(const std::vector<std::string> &files, Output output) {
    std::fstream spool;
    if (!spoolFile(&spool)) {
        std::cerr << "wlcctl-timeline: cannot create a temporary file: " << std::strerror(errno) << '\n';
        return kExitCantCreate;
    }
    std::string name = "the captures";
    try {
        std::vector<std::string> names;
        names.reserve(files.size());
        for (const std::string &file : files)
            names.push_back(file == "-" ? "stdin" : file);
        std::optional<wlctimeline::ChromeTraceWriter> chrome;
        std::optional<wlctimeline::HtmlPageWriter> html;
        if (output == Output::Chrome)
            chrome.emplace(spool);
        else
            html.emplace(spool, names);
        for (const std::string &file : files) {
            wlctimeline::Capture capture;
            const int code = readOne(
                file,
                [&](wlctimeline::Access &&step) {
                    if (chrome)
                        chrome->step(capture, step);
                    else
                        html->step(capture, step);
                },
                &capture);
            if (code != kReadOk) return code;
            if (files.size() == 1) name = capture.name;
            if (chrome)
                chrome->endCapture(capture);
            else
                html->endCapture(capture);
        }
        if (chrome) {
            chrome->finish();
            spool << '\n';
        } else {
            html->finish();
        }
    } catch (const std::bad_alloc &) {
        std::cerr << "wlcctl-timeline: " << wlcmemory::tooLargeMessage(name) << '\n';
        return wlcmemory::kExitOutOfMemory;
    } catch (const std::runtime_error &e) {  // the events' own temporary file
        std::cerr << "wlcctl-timeline: " << e.what() << '\n';
        return kExitCantCreate;
    }
    spool.flush();
    if (!spool) {
        std::cerr << "wlcctl-timeline: cannot write the temporary file: " << std::strerror(errno) << '\n';
        return kExitCantCreate;
    }
    spool.seekg(0);
    std::cout << spool.rdbuf();
    std::cout.flush();
    return 0;
}

int run(int argc, char **argv, wlcoutput::StandardOutput &standardOutput) {
    bool all = false;
    Output output = Output::Text;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            return 0;
        }
        if (arg == "--version") {
            std::cout << "wlcctl-timeline " << WLC_PROJECT_VERSION << '\n';
            return 0;
        }
        if (arg == "--all") {
            all = true;
        } else if (arg == "--chrome" || arg == "--html") {
            const Output chosen = arg == "--chrome" ? Output::Chrome : Output::Html;
            if (output != Output::Text && output != chosen) {
                std::cerr << "wlcctl-timeline: --chrome and --html exclude each other\n";
                return kExitUsage;
            }
            output = chosen;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::cerr << "wlcctl-timeline: unknown option " << arg << '\n';
            usage(std::cerr);
            return kExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (all && output != Output::Text) {
        std::cerr << "wlcctl-timeline: --all applies to the text timeline only\n";
        return kExitUsage;
    }
    if (files.empty()) files.push_back("-");

    if (output == Output::Text) return printText(files, all);

    // An export is one whole document: a file it could not all be written
    // to is left as it was.
    standardOutput.promiseWholeFile();
    return writeExport(files, output);
}

}  // namespace

int main(int argc, char **argv) {
    // All of the output goes through it; output that could not be written
    // ends the run with its own exit code.
    wlcoutput::StandardOutput output;
    return output.finish("wlcctl-timeline", run(argc, argv, output));
}
