// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Offline helpers that need no driver: crc (the frames' CRC-8) and tlv
// (split a payload into its tag-length-value items).
#include <cstdio>

#include "arguments/byte_argument.h"
#include "arguments/hex.h"
#include "arguments/numbers.h"
#include "commands.h"
#include "context/context.h"
#include "output/output.h"
#include "output/status_names.h"
#include "output/tlv_items.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

// Frames start their CRC from 0xFF; --init 0 gives CRC-8/SMBUS.
constexpr uint8_t kFrameCrcInit = 0xff;

int runTlvWalk(const Context &context, const std::vector<uint8_t> &data) {
    const TlvWalk walk = walkTlv(data);
    if (context.options.json) {
        printJson(tlvWalkJson(walk));
    } else {
        for (const std::string &line : formatTlvWalk(walk))
            printLine(line);
    }
    if (walk.status != WLC_OK) {
        printError(tlvCutMessage(walk) + ": " + describeStatus(walk.status));
        return exitCodeFor(walk.status);
    }
    return 0;
}

int runTlvFind(const Context &context, const std::vector<uint8_t> &data, uint8_t tag) {
    const uint8_t *value = nullptr;
    uint8_t valueLength = 0;
    const WlcStatus status = getPacketTlv(data.data(), data.size(), tag, &value, &valueLength);
    char tagText[8];
    std::snprintf(tagText, sizeof tagText, "0x%02x", tag);
    if (status == WLC_ERR_NOT_FOUND) {
        return reportFailure(context, std::string("no TLV item with tag ") + tagText, status, {{"tag", tag}});
    }
    if (status != WLC_OK) {
        return reportFailure(
            context, std::string("TLV item with tag ") + tagText + " runs past the end of the payload",
            status, {{"tag", tag}});
    }
    const std::string valueHex = toHex(value, valueLength);
    if (context.options.json) {
        printJson(withStatus({{"tag", tag},
                              {"offset", static_cast<size_t>(value - data.data()) - 2},
                              {"length", valueLength},
                              {"value", valueHex}},
                             status));
    } else {
        printLine(formatTlvItem(tag, valueLength, valueHex));
    }
    return 0;
}

}  // namespace

int runCrc(const Context &context, const CrcArgs &args) {
    const std::vector<uint8_t> data = readByteArgument(context, args.data, "data");
    const uint8_t init =
        args.init.empty() ? kFrameCrcInit : static_cast<uint8_t>(parseUnsigned(args.init, "init", 0, 0xff));
    const uint8_t crc = crc8(init, data.data(), static_cast<uint32_t>(data.size()));
    if (context.options.json) {
        printJson({{"crc", crc}, {"init", init}, {"length", data.size()}});
    } else {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x", crc);
        printLine(text);
    }
    return 0;
}

int runTlv(const Context &context, const TlvArgs &args) {
    const std::vector<uint8_t> data = readByteArgument(context, args.data, "data");
    if (args.tag.empty()) return runTlvWalk(context, data);
    return runTlvFind(context, data, static_cast<uint8_t>(parseUnsigned(args.tag, "tag", 0, 0xff)));
}

}  // namespace wlcctl
