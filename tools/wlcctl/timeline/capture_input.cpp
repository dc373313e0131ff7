#include "capture_input.h"

#include <nlohmann/json.hpp>

#include "simulator_trace.h"
#include "strace_input.h"

namespace wlctimeline {

namespace {

bool blank(const std::string &line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

bool readSimulatorTrace(const std::vector<std::string> &lines, Capture *capture) {
    size_t events = 0;
    for (const std::string &text : lines) {
        if (blank(text)) continue;
        const nlohmann::json event = nlohmann::json::parse(text, nullptr, false);
        if (!isSimulatorEvent(event)) {
            ++capture->skippedLines;  // a line cut by a crash, for instance
            continue;
        }
        ++events;
        if (std::optional<Access> step = stepFromSimulatorEvent(event)) {
            capture->steps.push_back(std::move(*step));
        }
    }
    return events > 0;
}

}  // namespace

bool readCapture(std::istream &in, const std::string &name, Capture *capture, std::string *error) {
    capture->name = name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    size_t first = 0;
    while (first < lines.size() && blank(lines[first])) ++first;
    if (first == lines.size()) {
        *error = "empty";
        return false;
    }
    const std::string &head = lines[first];
    if (head[head.find_first_not_of(" \t")] == '{') {
        capture->kind = CaptureKind::SimulatorTrace;
        if (readSimulatorTrace(lines, capture)) return true;
        *error = "neither a wlcsim trace nor an strace log";
        return false;
    }
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    StraceSteps log = readStraceLog(text);
    capture->kind = CaptureKind::StraceLog;
    capture->steps = std::move(log.steps);
    capture->skippedLines = log.skippedLines;
    if (!capture->steps.empty()) return true;
    // Lines the reader understood but no driver access among them: an
    // strace log of something else.
    *error = log.skippedLines < log.lines ? "an strace log without any driver attribute access"
                                          : "neither a wlcsim trace nor an strace log";
    return false;
}

}  // namespace wlctimeline
