// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "output.h"

#include <cstring>
#include <iostream>

#include "context/context.h"
#include "json_text.h"
#include "status_names.h"
#include "wlcproto.h"

namespace wlcctl {

void printJson(const Json &document) { std::cout << wlcjson::jsonText(document) << std::endl; }

void printLine(const std::string &line) { std::cout << line << std::endl; }

void printError(const std::string &message) { std::cerr << "wlcctl: " << message << std::endl; }

Json withStatus(Json object, int32_t status) {
    const char *name = statusName(status);
    // A fresh document is needed because ordered_json keeps insertion order: a status assigned to
    // object itself would land behind its members.
    Json document = {{"status", status}, {"status_name", name != nullptr ? Json(name) : Json(nullptr)}};
    // A member of object that is itself called "status" replaces the value set above but keeps the
    // place in front.
    for (auto &item : object.items())
        document[item.key()] = std::move(item.value());
    return document;
}

int reportAttributeFailure(const Context &context, const std::string &what, int32_t status, int error,
                           Json details) {
    // The main message goes out before the reason. The errno value came in as a parameter, so the
    // printing in between cannot change it.
    const int code = reportFailure(context, what, status, std::move(details));
    const bool unusable =
        status == WLC_ERR_IO || status == WLC_ERR_INVALID || status == WLC_ERR_NOT_SUPPORTED;
    if (unusable && error != 0) printError(std::string("reason: ") + std::strerror(error));
    return code;
}

int reportFailure(const Context &context, const std::string &what, int32_t status, Json details) {
    if (context.driverWentAway()) {
        printError(what + ": the driver went away (" + describeStatus(status) + ")");
        // Added before withStatus runs, so it follows the caller's own members in the JSON.
        details["driver_gone"] = true;
    } else {
        printError(what + ": " + describeStatus(status));
    }
    if (context.options.json) printJson(withStatus(std::move(details), status));
    return exitCodeFor(status);
}

}  // namespace wlcctl
