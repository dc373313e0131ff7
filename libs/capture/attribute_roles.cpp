// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Which recorded paths are driver attributes, and under which role.
#include "capture_log.h"

namespace capture {

namespace {

// The file names of the driver's attributes; serial_number lives in the
// wireless power-supply directory, the rest in the device directory, and
// fan_level also in the battery's.
const char *const kAttributeFiles[] = {
    "rxdata",        "txdata",        "rxlen",     "txlen",     "rxdone",        "txdone",
    "stream",        "serial_number", "alignment", "fan_level", "authtype",      "features",
    "wpc_ready",     "ccreset",       "authstart", "ptmc_id",   "compatibility", "qispec",
    "fwupdate_data", "qiid",          "maxpower",  "negopower", "txlimitreason",
};

std::string lastComponent(const std::string &path, size_t end, size_t *start) {
    size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    *start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(*start, end - *start);
}

}  // namespace

const std::vector<std::string> &attributeRoles() {
    static const std::vector<std::string> roles = [] {
        std::vector<std::string> r(std::begin(kAttributeFiles), std::end(kAttributeFiles));
        r.push_back("battery/fan_level");
        return r;
    }();
    return roles;
}

std::string roleForPath(const std::string &path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    size_t fileStart = 0;
    std::string file = lastComponent(path, end, &fileStart);
    bool known = false;
    for (const char *name : kAttributeFiles)
        if (file == name) known = true;
    if (!known) return "";
    if (file == "fan_level" && fileStart > 1) {
        size_t dirStart = 0;
        if (lastComponent(path, fileStart - 1, &dirStart) == "battery") return "battery/fan_level";
    }
    return file;
}

const char *stepKindName(StepKind kind) {
    switch (kind) {
    case StepKind::Lookup: return "lookup";
    case StepKind::Open: return "open";
    case StepKind::Read: return "read";
    case StepKind::Write: return "write";
    case StepKind::Poll: return "poll";
    case StepKind::Seek: return "seek";
    case StepKind::Close: return "close";
    }
    return "?";
}

}  // namespace capture
