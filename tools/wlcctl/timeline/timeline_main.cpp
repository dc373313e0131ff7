// wlcctl-timeline: print the driver exchange recorded in a wlcsim trace
// (JSON lines) as a timeline. Reads the files named, or stdin.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tool_version.h"
#include "trace_timeline.h"

namespace {

void usage(std::ostream &out) {
    out << "Usage: wlcctl-timeline [--all] [TRACE...]\n"
           "Print a wlcsim trace as a timeline of the driver exchange: which attribute,\n"
           "when (ms from the first event) and how long each done-flag wait took.\n"
           "  --all      also show the status attributes, not only the request exchange\n"
           "  --version  show the version\n"
           "Reads stdin when no TRACE is given.\n";
}

// Feeds one stream, line by line. Parsing runs with exceptions off, so a malformed line comes back
// as a discarded value and is skipped, and the lines after it still print.
void run(std::istream &in, wlctimeline::Timeline &timeline) {
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty()) continue;
        const nlohmann::json event = nlohmann::json::parse(text, nullptr, false);
        if (event.is_discarded()) continue;  // a line cut by a crash, for instance
        for (const std::string &line : timeline.feed(event)) std::cout << line << '\n';
    }
}

}  // namespace

int main(int argc, char **argv) {
    bool all = false;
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
            // The timeline is built after this loop, so --all holds for every file, wherever it
            // stands among the arguments.
            all = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone "-" is not an option: it goes into the list and means stdin. 64 is EX_USAGE.
            std::cerr << "wlcctl-timeline: unknown option " << arg << '\n';
            usage(std::cerr);
            return 64;
        } else {
            files.push_back(arg);
        }
    }
    // One Timeline serves all files in turn: times in a second file count from the first event of
    // the first, and a wait still open at the end of one file goes on in the next.
    wlctimeline::Timeline timeline(all);
    if (files.empty()) files.push_back("-");
    for (const std::string &file : files) {
        if (file == "-") {
            run(std::cin, timeline);
            continue;
        }
        std::ifstream in(file);
        if (!in) {
            std::cerr << "wlcctl-timeline: cannot open " << file << '\n';
            // The files before this one have been printed by now.
            return 66;  // EX_NOINPUT
        }
        run(in, timeline);
    }
    return 0;
}
