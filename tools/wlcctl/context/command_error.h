// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Errors that end a command before or instead of a library call: bad input
// (exit EX_USAGE), an input file that cannot be read, a device held by
// another wlcctl, or a library that could not be set up.
#pragma once

#include <stdexcept>
#include <string>

namespace wlcctl {

// Exit codes of the tool itself, from sysexits.h.
constexpr int kExitUsage = 64;     // EX_USAGE: bad command line or input
constexpr int kExitSoftware = 70;  // EX_SOFTWARE: the library could not be set up
constexpr int kExitNoInput = 66;   // EX_NOINPUT: a file named on the command line cannot be read
constexpr int kExitTempFail = 75;  // EX_TEMPFAIL: another wlcctl holds the device

class CommandError : public std::runtime_error {
public:
    CommandError(int exitCode, const std::string &message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// Bad input: reported as "wlcctl: <message>" with exit code 64. Thrown before
// any request is sent.
class UsageError : public CommandError {
public:
    explicit UsageError(const std::string &message) : CommandError(kExitUsage, message) {}
};

}  // namespace wlcctl
