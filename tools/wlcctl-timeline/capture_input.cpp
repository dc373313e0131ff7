// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "capture_input.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "capture_log.h"
#include "simulator_trace.h"
#include "strace_input.h"

namespace wlctimeline {

namespace {

bool blank(const std::string &line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The simulator's trace from @p first (its first event) on.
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

// An strace log from @p first on; @p before lines came before it, @p unread
// of them not blank (and so not understood).
bool streamStraceLog(std::istream &in, std::string first, size_t before, size_t unread,
                     const StepHandler &onStep, Capture *capture, std::string *error) {
    StraceSteps converter;
    size_t steps = 0;
    capture::CaptureReader reader([&](capture::CaptureStep &&record) {
        if (std::optional<Access> step = converter.step(record)) {
            ++steps;
            onStep(std::move(*step));
        }
    });
    for (size_t i = 0; i < before; ++i)
        reader.line("");        // where they were, so that the steps keep their line numbers
    size_t textLines = unread;  // blank lines are neither understood nor skipped
    std::string text = std::move(first);
    do {
        if (!blank(text)) ++textLines;
        reader.line(std::move(text));
        text.clear();
    } while (std::getline(in, text));
    reader.finish();
    capture->skippedLines = unread + reader.skippedLines();
    if (steps > 0) return true;
    // Lines the reader understood but no driver access among them: an
    // strace log of something else.
    *error = capture->skippedLines < textLines ? "an strace log without any driver attribute access"
                                               : "neither a wlcsim trace nor an strace log";
    return false;
}

bool streamOrThrow(std::istream &in, const std::string &name, const StepHandler &onStep, Capture *capture,
                   std::string *error) {
    capture->name = name;
    // The first line that either format reads tells which this is
    // (capture::lineFormat); the lines before it that neither reads are
    // skipped, as the capture's own reader would skip them.
    std::string line;
    size_t before = 0, unread = 0;
    std::optional<capture::CaptureFormat> format;
    while (std::getline(in, line)) {
        if (before == 0 && line.compare(0, capture::kByteOrderMark.size(), capture::kByteOrderMark) == 0)
            line.erase(0, capture::kByteOrderMark.size());
        if (!blank(line)) {
            format = capture::lineFormat(line);
            if (format) break;
            ++unread;
        }
        ++before;
    }
    if (!format) {
        *error = unread == 0 ? "empty" : "neither a wlcsim trace nor an strace log";
        return false;
    }
    capture->skippedLines = unread;
    if (*format == capture::CaptureFormat::WlcsimTrace) {
        capture->kind = CaptureKind::SimulatorTrace;
        return streamSimulatorTrace(in, std::move(line), onStep, capture);
    }
    capture->kind = CaptureKind::StraceLog;
    return streamStraceLog(in, std::move(line), before, unread, onStep, capture, error);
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
