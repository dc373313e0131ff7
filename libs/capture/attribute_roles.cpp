// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Which recorded paths are driver attributes, and under which role.
#include "capture_log.h"

#include "wire/driver_attributes.h"

namespace capture {

namespace {

std::string lastComponent(const std::string &path, size_t end, size_t *start) {
    size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    *start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(*start, end - *start);
}

}  // namespace

const std::vector<std::string> &attributeRoles() {
    static const std::vector<std::string> roles = [] {
        std::vector<std::string> r;
        for (const wire::DriverAttribute &attribute : wire::kDriverAttributes)
            r.emplace_back(attribute.role);
        return r;
    }();
    return roles;
}

// A path's role: its file name when that is an attribute's; the battery's
// role when the directory above it is named as the battery's is and that
// attribute has a place there ("battery/fan_level").
std::string roleForPath(const std::string &path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    size_t fileStart = 0;
    const std::string file = lastComponent(path, end, &fileStart);
    std::string role;
    for (const wire::DriverAttribute &attribute : wire::kDriverAttributes) {
        if (file != attribute.file) continue;
        if (!wire::isSecondPlace(attribute)) {
            if (role.empty()) role = attribute.role;
            continue;
        }
        size_t dirStart = 0;
        if (fileStart > 1 && lastComponent(path, fileStart - 1, &dirStart) + "/" + file == attribute.role)
            return attribute.role;
    }
    return role;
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
