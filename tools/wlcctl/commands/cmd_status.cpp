// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// status: everything the driver reports in one view; info: the five
// capability values.
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "arguments/numbers.h"
#include "commands.h"
#include "context/command_error.h"
#include "context/context.h"
#include "output/alignment_format.h"
#include "output/output.h"
#include "output/status_names.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

struct InfoName {
    WlcInfoId index;
    const char *name;
};

constexpr InfoName kInfoNames[] = {
    {WLC_INFO_QISPEC, "qispec"},
    {WLC_INFO_COMPATIBILITY, "compatibility"},
    {WLC_INFO_MAXPOWER, "maxpower"},
    {WLC_INFO_NEGOPOWER, "negopower"},
    {WLC_INFO_TXLIMITREASON, "txlimitreason"},
};

std::string infoName(WlcInfoId index) {
    for (const InfoName &info : kInfoNames) {
        if (info.index == index) return info.name;
    }
    return "index " + std::to_string(index);
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// "key:" padded so that the values line up.
std::string field(const std::string &key, const std::string &value) {
    std::string line = key + ":";
    if (line.size() < 15) line.append(15 - line.size(), ' ');
    return line + value;
}

std::string failed(int32_t status) { return "error: " + describeStatus(status); }

struct InfoReading {
    int32_t status;
    int32_t value;
};

InfoReading readInfo(WlcInfoId index) {
    InfoReading reading{0, 0};
    reading.status = getWlcInfo(index, &reading.value);
    return reading;
}

Json infoJson(const InfoReading &reading) {
    Json object = Json::object();
    if (reading.status == WLC_OK) object["value"] = reading.value;
    return withStatus(object, reading.status);
}

std::string infoText(const InfoReading &reading) {
    return reading.status == WLC_OK ? std::to_string(reading.value) : failed(reading.status);
}

// The five values; the result is the status of the first that failed.
int32_t showAllInfo(const Context &context, Json *document) {
    int32_t firstFailure = WLC_OK;
    for (const InfoName &info : kInfoNames) {
        const InfoReading reading = readInfo(info.index);
        if (firstFailure == WLC_OK) firstFailure = reading.status;
        if (context.options.json) {
            (*document)[info.name] = infoJson(reading);
        } else {
            printLine(field(info.name, infoText(reading)));
        }
    }
    return firstFailure;
}

WlcInfoId parseInfoIndex(const std::string &text) {
    for (const InfoName &info : kInfoNames) {
        if (text == info.name) return info.index;
    }
    const bool isNumber = !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
    if (!isNumber) {
        throw UsageError("unknown info value \"" + text +
                         "\" (qispec, compatibility, maxpower, negopower, txlimitreason or an index)");
    }
    return static_cast<WlcInfoId>(parseUnsigned(text, "info index", 0, UINT32_MAX));
}

}  // namespace

int runStatus(const Context &context) {
    context.setUpLibrary();
    const bool json = context.options.json;
    Json document = Json::object();

    uint8_t type = 0;
    uint32_t serial = 0;
    const int32_t presence = isDevicePresent(&type, &serial);
    if (json) {
        Json present = {{"present", presence == WLC_OK}};
        if (presence == WLC_OK) {
            present["type"] = type;
            present["serial"] = serial;
        }
        document["presence"] = withStatus(present, presence);
    } else if (presence == WLC_OK) {
        printLine(field("present", "yes, type " + hex32(type) + ", serial " + hex32(serial)));
    } else {
        printLine(field("present", "no: " + describeStatus(presence)));
    }

    uint32_t ptmc = 0;
    const int32_t ptmcStatus = getPTMC(&ptmc);
    if (json) {
        Json object = Json::object();
        if (ptmcStatus == WLC_OK) object["value"] = ptmc;
        document["manufacturer"] = withStatus(object, ptmcStatus);
    } else {
        printLine(field("manufacturer", ptmcStatus == WLC_OK ? hex32(ptmc) : failed(ptmcStatus)));
    }

    const AlignmentReading alignment = readAlignment();
    if (json) {
        document["alignment"] = alignmentJson(alignment);
    } else {
        printLine(field("alignment", formatAlignment(alignment)));
    }

    int32_t level = 0;
    const int32_t fanStatus = getFanLevelHint(&level);
    if (json) {
        Json object = Json::object();
        if (fanStatus == WLC_OK) object["value"] = level;
        document["fan_level"] = withStatus(object, fanStatus);
    } else {
        printLine(field("fan level", fanStatus == WLC_OK ? std::to_string(level) : failed(fanStatus)));
    }

    Json info = Json::object();
    showAllInfo(context, &info);
    if (json) {
        document["info"] = info;
        printJson(document);
    }
    // The presence read decides: a status without a charger is a failure.
    return exitCodeFor(presence);
}

int runInfo(const Context &context, const InfoArgs &args) {
    const std::string &which = args.which;
    if (which.empty()) {
        context.setUpLibrary();
        Json document = Json::object();
        const int32_t firstFailure = showAllInfo(context, &document);
        if (context.options.json) printJson(document);
        return exitCodeFor(firstFailure);
    }
    const WlcInfoId index = parseInfoIndex(which);
    context.setUpLibrary();
    errno = 0;
    const InfoReading reading = readInfo(index);
    const int error = errno;
    Json details = {{"name", infoName(index)}, {"index", index}};
    if (reading.status != WLC_OK) {
        return reportAttributeFailure(context, "cannot read " + infoName(index), reading.status, error,
                                      details);
    }
    if (context.options.json) {
        details["value"] = reading.value;
        printJson(withStatus(details, reading.status));
    } else {
        printLine(field(infoName(index), std::to_string(reading.value)));
    }
    return 0;
}

}  // namespace wlcctl
