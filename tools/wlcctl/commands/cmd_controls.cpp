// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Controls: feature get/set, qiid, fwupdate.
#include <cerrno>
#include <cstdio>

#include "arguments/numbers.h"
#include "commands.h"
#include "context/command_error.h"
#include "context/context.h"
#include "output/output.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

std::string hex64(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

int runFeatureGet(const Context &context, const FeatureArgs &args) {
    const uint64_t id = parseUnsigned(args.id, "feature id", 0, UINT64_MAX);
    context.setUpLibrary();
    uint64_t value = 0;
    errno = 0;
    const WlcStatus status = getFeature(id, &value);
    const int error = errno;
    if (status != WLC_OK) {
        return reportAttributeFailure(context, "cannot read feature " + hex64(id), status, error,
                                      {{"feature", id}});
    }
    if (context.options.json) {
        printJson(withStatus({{"feature", id}, {"value", value}}, status));
    } else {
        printLine("feature " + hex64(id) + ": " + hex64(value));
    }
    return 0;
}

int runFeatureSet(const Context &context, const FeatureArgs &args) {
    const uint64_t id = parseUnsigned(args.id, "feature id", 0, UINT64_MAX);
    const uint64_t value = parseUnsigned(args.value, "feature value", 0, UINT64_MAX);
    context.setUpLibrary(DriverAccess::kExclusive);
    errno = 0;
    const WlcStatus status = setFeature(id, value);
    const int error = errno;
    const Json details = {{"feature", id}, {"value", value}};
    if (status != WLC_OK) {
        return reportAttributeFailure(context, "cannot set feature " + hex64(id), status, error, details);
    }
    if (context.options.json) {
        printJson(withStatus(details, status));
    } else {
        printLine("feature " + hex64(id) + " set to " + hex64(value));
    }
    return 0;
}

int runQiId(const Context &context, const QiIdArgs &args) {
    const uint16_t id = static_cast<uint16_t>(parseUnsigned(args.id, "qi id", 0, UINT16_MAX));
    context.setUpLibrary(DriverAccess::kExclusive);
    errno = 0;
    const WlcStatus status = setQiId(id);
    const int error = errno;
    if (status != WLC_OK) {
        return reportAttributeFailure(context, "cannot set qi id " + std::to_string(id), status, error,
                                      {{"qiid", id}});
    }
    if (context.options.json) {
        printJson(withStatus({{"qiid", id}}, status));
    } else {
        printLine("qi id set to " + std::to_string(id));
    }
    return 0;
}

int runFwUpdate(const Context &context, const FwUpdateArgs &args) {
    const size_t wordCount = args.longForm ? 6 : 2;
    if (args.numbers.size() != 6 + wordCount) {
        throw UsageError(std::string(args.longForm ? "fwupdate --long" : "fwupdate") + " takes " +
                         std::to_string(6 + wordCount) + " numbers (6 bytes and " +
                         std::to_string(wordCount) + " words" + (args.longForm ? "" : "; 12 with --long") +
                         "), got " + std::to_string(args.numbers.size()));
    }
    FwUpdateData data{};
    Json bytes = Json::array();
    Json words = Json::array();
    std::string text;
    for (size_t i = 0; i < 6; ++i) {
        data.bytes[i] = static_cast<uint8_t>(
            parseUnsigned(args.numbers[i], "B" + std::to_string(i + 1) + " value", 0, UINT8_MAX));
        bytes.push_back(data.bytes[i]);
        text += (i ? " " : "") + std::to_string(data.bytes[i]);
    }
    for (size_t i = 0; i < wordCount; ++i) {
        // A word may be given signed or as its 32-bit pattern (0xffffffff is -1).
        const int64_t word =
            parseSigned(args.numbers[6 + i], "W" + std::to_string(i + 1) + " value", INT32_MIN, UINT32_MAX);
        data.words[i] = static_cast<int32_t>(static_cast<uint32_t>(word));
        words.push_back(data.words[i]);
        text += " " + std::to_string(data.words[i]);
    }
    context.setUpLibrary(DriverAccess::kExclusive);
    errno = 0;
    const WlcStatus status = uploadFwUpdateData(&data, args.longForm ? WLC_FWUPDATE_LONG : 0u);
    const int error = errno;
    const Json details = {{"form", args.longForm ? "long" : "short"}, {"bytes", bytes}, {"words", words}};
    if (status != WLC_OK) {
        return reportAttributeFailure(context, "cannot upload firmware update data", status, error, details);
    }
    if (context.options.json) {
        printJson(withStatus(details, status));
    } else {
        printLine(std::string("firmware update data sent (") + (args.longForm ? "long" : "short") +
                  " form): " + text);
    }
    return 0;
}

}  // namespace wlcctl
