// Turns the steps that the shared capture reader finds in an strace log
// into session steps.
#pragma once

#include <string>
#include <vector>

#include "access.h"

namespace wlctimeline {

struct StraceSteps {
    std::vector<Access> steps;
    size_t lines = 0;         // lines read
    size_t skippedLines = 0;  // lines the reader did not understand
};

StraceSteps readStraceLog(const std::string &text);

}  // namespace wlctimeline
