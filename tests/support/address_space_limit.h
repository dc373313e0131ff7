// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Runs a program under an address-space limit (RLIMIT_AS), through the
// shell's ulimit, to see what it does when its memory runs out.

#include <string>
#include <vector>

namespace wlctest {

// AddressSanitizer reserves terabytes of shadow memory up front, so a
// sanitized program cannot start under any useful RLIMIT_AS: such tests skip.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceLimitWorks = false;
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

// The limit the tests set: far above what the tools need for a real
// capture, far below what they would take for /dev/zero.
constexpr int kLimitMiB = 256;

// sh -c words that run @p program with @p args under the limit.
inline std::vector<std::string> underAddressSpaceLimit(const std::string &program,
                                                       const std::vector<std::string> &args) {
    std::vector<std::string> words = {
        "-c", "ulimit -v " + std::to_string(kLimitMiB * 1024) + " && exec \"$0\" \"$@\"", program};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace wlctest
