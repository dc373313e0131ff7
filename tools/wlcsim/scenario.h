// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Start-up settings of a run: the defaults, or those of a scenario file.
#ifndef WLCSIM_SCENARIO_H
#define WLCSIM_SCENARIO_H

#include <map>
#include <string>
#include <vector>

#include "bytes.h"

namespace wlcsim {

struct Settings {
    std::map<std::string, std::string> values;  // attribute name -> exact contents
    std::vector<std::string> missing;
    int txdoneDelayMs = 5;
    int rxdoneDelayMs = 10;
    std::map<int, std::vector<Bytes>> replies;  // frame type or kAnyType -> payloads in order
    std::vector<Bytes> authReplies;
    std::vector<std::string> faults;  // fault commands without the "fault" word
    std::vector<std::string> script;  // "at TIME COMMAND" lines, run from the start
};

// Reads a scenario file into `out` (on top of the defaults it already holds).
// `isAttr` tells known attribute names. Returns "" or an error message.
std::string loadScenario(const std::string &path, bool (*isAttr)(const std::string &, void *), void *ctx,
                         Settings *out);

}  // namespace wlcsim

#endif
