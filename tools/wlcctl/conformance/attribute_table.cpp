// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "attribute_table.h"

#include <cstdio>

namespace wlcctl::conformance {

const std::vector<AttributeSpec> &attributeTable() {
    static const std::vector<AttributeSpec> table = {
        {"rxdata", Directory::kDevice, Access::kOpenRead, false,
         "every answer fails with \"Cannot open for read\" (WLC_ERR_IO)", 0444,
         "the answer's bytes from offset 0; before each request one byte is also read and dropped",
         "attributes, receive, fresh-answer"},
        {"txdata", Directory::kDevice, Access::kWrite, false,
         "every send fails with \"Cannot open for write\" (WLC_ERR_IO)", 0200,
         "the frame's bytes, in one write at offset 0", "attributes, send"},
        {"rxlen", Directory::kDevice, Access::kRead, false,
         "every answer fails with \"Cannot open for read\" (WLC_ERR_IO)", 0444,
         "the answer's length in decimal, one line (\"19\\n\"); at most the bytes rxdata holds",
         "attributes, text-formats, receive"},
        {"txlen", Directory::kDevice, Access::kWrite, false,
         "every send fails with \"Cannot open for write\" (WLC_ERR_IO)", 0200,
         "the frame's length in hex with no line end (\"13\"), which starts the send; EBUSY while a send is "
         "going out, EOPNOTSUPP where sending is not supported",
         "attributes, send, busy"},
        {"rxdone", Directory::kDevice, Access::kRead, false,
         "every answer wait fails with \"Cannot read\" (WLC_ERR_IO)", 0444,
         "first byte '1' once an answer is there, else '0'; every change notified (sysfs_notify), so that "
         "poll for POLLPRI|POLLERR wakes, and only then",
         "attributes, flag-text, flag-pollable, flag-poll-quiet, receive, fresh-answer, ccreset"},
        {"txdone", Directory::kDevice, Access::kRead, false,
         "every send wait fails with \"Cannot read\" (WLC_ERR_IO)", 0444,
         "first byte '1' once the frame is sent, else '0'; every change notified (sysfs_notify), so that "
         "poll for POLLPRI|POLLERR wakes, and only then",
         "attributes, flag-text, flag-pollable, flag-poll-quiet, send, ccreset"},
        {"stream", Directory::kDevice, Access::kWrite, true, "requests go out without a stream type", 0200,
         "the stream type of the next transmission in hex, no line end (\"1\" authentication, \"3\" a framed "
         "request)",
         "attributes, send"},
        {"serial_number", Directory::kPowerSupply, Access::kRead, false,
         "isDevicePresent fails with \"Failed to open\" (WLC_ERR_IO): no charger is ever present", 0444,
         "the charger's serial in hex with a line end (\"12345678\\n\"), or \"(null)\\n\" without a charger",
         "attributes, text-formats"},
        {"alignment", Directory::kDevice, Access::kRead, false, "getWLCAlignment returns WLC_ERR_INVALID",
         0444,
         "one line: a state (\"...\", \"M2C\", \"OK\"), a percentage (\"75\"), an X-Y pair (\"(12,-5)\") or "
         "\"-1\" (no reading)",
         "attributes, text-formats"},
        {"fan_level", Directory::kFanLevel, Access::kRead, true, "getFanLevelHint returns WLC_ERR_NOT_FOUND",
         0444, "the fan level in decimal, one line", "attributes, text-formats"},
        {"authtype", Directory::kDevice, Access::kWrite, false,
         "authentication messages fail with WLC_ERR_NOT_FOUND", 0200,
         "\"1\" (hex, no line end) before authentication traffic", "attributes"},
        {"features", Directory::kDevice, Access::kReadWrite, true,
         "getFeature and setFeature return WLC_ERR_NOT_FOUND", 0644,
         "lines of ID:VALUE in hex (\"10:1\\n\"); a write of ID:VALUE sets one", "attributes, text-formats"},
        {"wpc_ready", Directory::kDevice, Access::kRead, true, "requests go out without the readiness check",
         0444, "first character '1' or 'Y' when requests may go out ('0' or 'N' when not)",
         "attributes, text-formats"},
        {"ccreset", Directory::kDevice, Access::kWrite, false,
         "a wait that runs out cannot reset the channel (\"Cannot open ccreset path\")", 0200,
         "\"1\" with no line end resets the channel: a pending send is dropped and both done flags read '0'",
         "attributes, ccreset"},
        {"authstart", Directory::kDevice, Access::kReadWrite, false,
         "setAuthStart starts nothing (\"Cannot open authstart path\")", 0644,
         "a write of \"1\" starts authentication; then reads '1' or 'Y' (started) or 'B' (busy)",
         "attributes, text-formats"},
        {"ptmc_id", Directory::kDevice, Access::kRead, false,
         "getPTMC fails with \"Failed to open\" (WLC_ERR_IO)", 0444,
         "the manufacturer code in hex with a line end (\"1234\\n\")", "attributes, text-formats"},
        {"compatibility", Directory::kDevice, Access::kRead, false,
         "getWlcInfo returns WLC_ERR_NOT_SUPPORTED", 0444, "decimal, one line", "attributes, text-formats"},
        {"qispec", Directory::kDevice, Access::kRead, false, "getWlcInfo returns WLC_ERR_NOT_SUPPORTED", 0444,
         "decimal, one line", "attributes, text-formats"},
        {"fwupdate_data", Directory::kDevice, Access::kWrite, false,
         "uploadFwUpdateData fails with \"Failed to open\" (WLC_ERR_IO)", 0200,
         "8 or 12 decimal numbers separated by blanks", "attributes"},
        {"qiid", Directory::kDevice, Access::kWrite, false,
         "setQiId fails with \"Cannot open for write\" (WLC_ERR_IO)", 0200, "the Qi ID in decimal",
         "attributes"},
        {"maxpower", Directory::kDevice, Access::kRead, false, "getWlcInfo returns WLC_ERR_NOT_SUPPORTED",
         0444, "decimal, one line", "attributes, text-formats"},
        {"negopower", Directory::kDevice, Access::kRead, false, "getWlcInfo returns WLC_ERR_NOT_SUPPORTED",
         0444, "decimal, one line", "attributes, text-formats"},
        {"txlimitreason", Directory::kDevice, Access::kRead, false,
         "getWlcInfo returns WLC_ERR_NOT_SUPPORTED", 0444, "decimal, one line", "attributes, text-formats"},
    };
    return table;
}

std::vector<std::string> checkingTests(const AttributeSpec &entry) {
    std::vector<std::string> names;
    const std::string list = entry.checkedBy;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(", ", start);
        if (end == std::string::npos) end = list.size();
        names.push_back(list.substr(start, end - start));
        start = end + 2;
    }
    return names;
}

namespace {

std::string where(const AttributeSpec &entry) {
    switch (entry.directory) {
    case Directory::kDevice: return "device";
    case Directory::kPowerSupply: return "wireless power supply";
    case Directory::kFanLevel: return "device, else battery";
    }
    return "device";
}

std::string modeText(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return std::string(text) + (mode == 0444 ? " (read)" : mode == 0200 ? " (write)" : " (read, write)");
}

// A table cell: "|" would end it.
std::string cell(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string table(bool optional) {
    std::string text =
        "| Attribute | Directory | Mode | Shows or takes | Checked by | Without it |\n"
        "|---|---|---|---|---|---|\n";
    for (const AttributeSpec &entry : attributeTable()) {
        if (entry.optional != optional) continue;
        std::string tests;
        for (const std::string &name : checkingTests(entry))
            tests += (tests.empty() ? "`" : ", `") + name + "`";
        text += "| `" + std::string(entry.name) + "` | " + where(entry) + " | " + modeText(entry.mode) +
                " | " + cell(entry.format) + " | " + tests + " | " + cell(entry.withoutIt) + " |\n";
    }
    return text;
}

}  // namespace

std::string attributePage() {
    return "### Attributes a driver must have\n\n" + table(false) +
           "\n### Attributes that may be missing\n\n"
           "The library works without them, as the last column says.\n\n" +
           table(true);
}

}  // namespace wlcctl::conformance
