// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The one line a tool prints when an input does not fit in memory
// (std::bad_alloc): the input and, where one is set, the address-space
// limit, so that the reader knows whether a limit or the machine ran out.
#pragma once

#include <sys/resource.h>

#include <string>

namespace wlcmemory {

// Exit code for it: EX_SOFTWARE.
constexpr int kExitOutOfMemory = 70;

// "INPUT: input too large for the memory available (address-space limit
// 256 MiB)"; without the parentheses when there is no limit.
inline std::string tooLargeMessage(const std::string &input) {
    std::string text = input + ": input too large for the memory available";
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        text += " (address-space limit " + std::to_string(limit.rlim_cur >> 20) + " MiB)";
    }
    return text;
}

}  // namespace wlcmemory
