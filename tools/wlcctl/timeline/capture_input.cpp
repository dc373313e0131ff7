#include "capture_input.h"

#include <cerrno>
#include <cstring>

#include "capture_log.h"
#include "simulator_trace.h"
#include "strace_input.h"

namespace wlctimeline {

namespace {

bool blank(const std::string &line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The simulator's trace from @p first (its first non-blank line) on.
bool streamSimulatorTrace(std::istream &in, std::string first, const StepHandler &onStep, Capture *capture) {
    size_t events = 0;
    std::string text = std::move(first);
    do {
        if (blank(text)) continue;
        capture::TraceRecord event;
        if (!capture::parseTraceRecord(text, &event)) {
            ++capture->skippedLines;  // a line cut by a crash, for instance
            continue;
        }
        ++events;
        if (std::optional<Access> step = stepFromSimulatorEvent(std::move(event))) onStep(std::move(*step));
    } while (std::getline(in, text));
    return events > 0;
}

// An strace log from @p first on; @p blanks blank lines came before it.
bool streamStraceLog(std::istream &in, std::string first, size_t blanks, const StepHandler &onStep,
                     Capture *capture, std::string *error) {
    StraceSteps converter;
    size_t steps = 0;
    capture::CaptureReader reader([&](capture::CaptureStep &&record) {
        if (std::optional<Access> step = converter.step(record)) {
            ++steps;
            onStep(std::move(*step));
        }
    });
    for (size_t i = 0; i < blanks; ++i)
        reader.line("");
    size_t textLines = 0;  // blank lines are neither understood nor skipped
    std::string text = std::move(first);
    do {
        if (!blank(text)) ++textLines;
        reader.line(std::move(text));
        text.clear();
    } while (std::getline(in, text));
    reader.finish();
    capture->skippedLines = reader.skippedLines();
    if (steps > 0) return true;
    // Lines the reader understood but no driver access among them: an
    // strace log of something else.
    *error = reader.skippedLines() < textLines ? "an strace log without any driver attribute access"
                                               : "neither a wlcsim trace nor an strace log";
    return false;
}

bool streamOrThrow(std::istream &in, const std::string &name, const StepHandler &onStep, Capture *capture,
                   std::string *error) {
    capture->name = name;
    std::string line;
    size_t blanks = 0;
    while (std::getline(in, line) && blank(line))
        ++blanks;
    if (blank(line)) {
        *error = "empty";
        return false;
    }
    if (line[line.find_first_not_of(" \t")] == '{') {
        capture->kind = CaptureKind::SimulatorTrace;
        if (streamSimulatorTrace(in, std::move(line), onStep, capture)) return true;
        *error = "neither a wlcsim trace nor an strace log";
        return false;
    }
    capture->kind = CaptureKind::StraceLog;
    return streamStraceLog(in, std::move(line), blanks, onStep, capture, error);
}

}  // namespace

bool streamCapture(std::istream &in, const std::string &name, const StepHandler &onStep, Capture *capture,
                   std::string *error) {
    // A stream swallows what goes wrong while reading (std::bad_alloc from a
    // line longer than the memory available, a read error) and only sets
    // badbit: without this, such an input would look empty or end early.
    // The caller catches std::bad_alloc.
    const std::ios::iostate mask = in.exceptions();
    in.exceptions(mask | std::ios::badbit);
    try {
        const bool read = streamOrThrow(in, name, onStep, capture, error);
        in.exceptions(mask);
        return read;
    } catch (const std::ios_base::failure &) {
        in.exceptions(mask);
        *error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    } catch (...) {
        in.exceptions(mask);
        throw;
    }
}

bool readCapture(std::istream &in, const std::string &name, Capture *capture, std::string *error) {
    return streamCapture(
        in, name, [capture](Access &&step) { capture->steps.push_back(std::move(step)); }, capture, error);
}

}  // namespace wlctimeline
