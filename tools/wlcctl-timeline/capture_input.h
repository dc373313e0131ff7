// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Reads a capture, told apart by its content: the driver simulator's trace
// (JSON lines) or an strace log of the library's process.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "access.h"

namespace wlctimeline {

enum class CaptureKind { SimulatorTrace, StraceLog };

struct Capture {
    std::string name;  // the file name, or "stdin"
    CaptureKind kind = CaptureKind::SimulatorTrace;
    std::vector<Access> steps;
    size_t skippedLines = 0;  // lines that are neither a step nor known noise

    // Only the simulator's trace has the driver's own events.
    bool driverEvents() const { return kind == CaptureKind::SimulatorTrace; }
};

using StepHandler = std::function<void(Access &&step)>;

// Reads @p in a line at a time and hands each step to @p onStep as soon as
// it is known, so that memory does not grow with the capture. @p capture
// gets the name, the kind and the count of skipped lines; its steps are
// left alone. Returns false with @p error set as readCapture does.
bool streamCapture(std::istream &in, const std::string &name, const StepHandler &onStep, Capture *capture,
                   std::string *error);

// Reads all of @p in. Returns false with @p error set ("empty", "neither a
// wlcsim trace nor an strace log") when it holds no step.
bool readCapture(std::istream &in, const std::string &name, Capture *capture, std::string *error);

}  // namespace wlctimeline
