// The two capture readers behind parseCapture(); each fills `out` (steps,
// lines, skippedLines) from the whole text.
#ifndef WLC_CAPTURE_PARSERS_H
#define WLC_CAPTURE_PARSERS_H

#include <string>
#include <vector>

#include "capture_log.h"

namespace capture {

void parseStraceLog(const std::string &text, Capture *out);
void parseWlcsimTrace(const std::string &text, Capture *out);

// The text split at line ends (a last line without one included), each
// without its '\n' or "\r\n".
std::vector<std::string> splitLines(const std::string &text);

} // namespace capture

#endif
