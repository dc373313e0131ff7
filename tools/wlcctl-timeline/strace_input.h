// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Turns the steps that the shared capture reader finds in an strace log
// into session steps, one at a time.
#pragma once

#include <map>
#include <optional>
#include <utility>

#include "access.h"
#include "capture_log.h"

namespace wlctimeline {

class StraceSteps {
public:
    // The session step for @p record; nothing for seeks and closes, which
    // only move the reading position or end an open file.
    std::optional<Access> step(const capture::CaptureStep &record);

private:
    // A descriptor number comes back after a close: each open gets a handle
    // of its own, and the position the next read starts at.
    struct OpenFile {
        long long handle;
        long long position;
    };
    std::map<std::pair<int, long long>, OpenFile> open_;
    long long handles_ = 0;
};

}  // namespace wlctimeline
