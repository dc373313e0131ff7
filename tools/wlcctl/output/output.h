// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Writing results: one compact JSON document per line on stdout for --json,
// "wlcctl: message" lines on stderr for errors.
#pragma once

#include <cstdint>
#include <string>

#include "json.h"

namespace wlcctl {

class Context;

// Prints @p document on one line of stdout and flushes.
void printJson(const Json &document);

// Prints one line of text on stdout and flushes.
void printLine(const std::string &line);

// Prints "wlcctl: <message>" on stderr.
void printError(const std::string &message);

// "status" and "status_name" (null for a code without a name), followed by
// the members of @p object.
Json withStatus(Json object, int32_t status);

// Reports a failed library call: "wlcctl: <what>: WLC_ERR_... (n)" on
// stderr and, with --json, @p details with the status on stdout. When the
// driver's attributes went away during the call the line says so
// ("...: the driver went away (WLC_ERR_IO (5))") and the
// JSON carries "driver_gone": true. Returns the exit code for the status.
int reportFailure(const Context &context, const std::string &what, int32_t status,
                  Json details = Json::object());

// The same for a call that reads or writes one attribute, with the errno
// the call left (@p error; 0 for none): where the status says the attribute
// could not be used, a second line gives the reason ("wlcctl: reason: Too
// many open files"). The library's own log line names the attribute.
int reportAttributeFailure(const Context &context, const std::string &what, int32_t status, int error,
                           Json details = Json::object());

}  // namespace wlcctl
