// Reads a whole capture, told apart by its content: the driver simulator's
// trace (JSON lines) or an strace log of the library's process.
#pragma once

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

// Reads all of @p in. Returns false with @p error set ("empty", "neither a
// wlcsim trace nor an strace log") when it holds no step.
bool readCapture(std::istream &in, const std::string &name, Capture *capture, std::string *error);

}  // namespace wlctimeline
