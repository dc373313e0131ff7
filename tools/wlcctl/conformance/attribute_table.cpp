// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "attribute_table.h"

#include <cstdio>

#include "wire/driver_attributes.h"

namespace wlcctl::conformance {

namespace {

// What the page for driver authors and the checks say of each attribute of
// the tools' table (libs/wire): what the library does without it, what the
// driver shows or takes, the tests that check it.
struct AttributeTexts {
    // The key textsOf() compares with an attribute's role in the wire table, so the two must be
    // spelled alike.
    const char *name;
    const char *withoutIt;
    const char *format;
    // Test names separated by exactly a comma and one blank, which is what checkingTests() splits
    // at.
    const char *checkedBy;
};

// Rows are found by name, so their order here has no effect: the page follows the order of
// wire::kDriverAttributes. A row whose name matches no role there is not shown. Line ends are
// spelled as a backslash and an n, because a real one would break the Markdown row; a bar, as in
// POLLPRI|POLLERR, may stand as it is, since cell() escapes it.
const AttributeTexts kTexts[] = {
    {"rxdata", "every answer fails with \"Cannot open for read\" (WLC_ERR_IO)",
     "the answer's bytes from offset 0; before each request one byte is also read and dropped",
     "attributes, receive, fresh-answer"},
    {"txdata", "every send fails with \"Cannot open for write\" (WLC_ERR_IO)",
     "the frame's bytes, in one write at offset 0", "attributes, send"},
    {"rxlen", "every answer fails with \"Cannot open for read\" (WLC_ERR_IO)",
     "the answer's length in decimal, one line (\"19\\n\"); at most the bytes rxdata holds",
     "attributes, text-formats, receive"},
    {"txlen", "every send fails with \"Cannot open for write\" (WLC_ERR_IO)",
     "the frame's length in hex with no line end (\"13\"), which starts the send; EBUSY while a send is "
     "going out, EOPNOTSUPP where sending is not supported",
     "attributes, send, busy"},
    {"rxdone", "every answer wait fails with \"Cannot read\" (WLC_ERR_IO)",
     "first byte '1' once an answer is there, else '0'; every change notified (sysfs_notify), so that "
     "poll for POLLPRI|POLLERR wakes, and only then",
     "attributes, flag-text, flag-pollable, flag-poll-quiet, receive, fresh-answer, ccreset"},
    {"txdone", "every send wait fails with \"Cannot read\" (WLC_ERR_IO)",
     "first byte '1' once the frame is sent, else '0'; every change notified (sysfs_notify), so that "
     "poll for POLLPRI|POLLERR wakes, and only then",
     "attributes, flag-text, flag-pollable, flag-poll-quiet, send, ccreset"},
    {"stream", "requests go out without a stream type",
     "the stream type of the next transmission in hex, no line end (\"1\" authentication, \"3\" a framed "
     "request)",
     "attributes, send"},
    {"serial_number",
     "isDevicePresent fails with \"Failed to open\" (WLC_ERR_IO): no charger is ever present",
     "the charger's serial in hex with a line end (\"12345678\\n\"), or \"(null)\\n\" without a charger",
     "attributes, text-formats"},
    {"alignment", "getWLCAlignment returns WLC_ERR_INVALID",
     "one line: a state (\"...\", \"M2C\", \"OK\"), a percentage (\"75\"), an X-Y pair (\"(12,-5)\") or "
     "\"-1\" (no reading)",
     "attributes, text-formats"},
    {"fan_level", "getFanLevelHint returns WLC_ERR_NOT_FOUND", "the fan level in decimal, one line",
     "attributes, text-formats"},
    {"authtype", "authentication messages fail with WLC_ERR_NOT_FOUND",
     "\"1\" (hex, no line end) before authentication traffic", "attributes"},
    {"features", "getFeature and setFeature return WLC_ERR_NOT_FOUND",
     "lines of ID:VALUE in hex (\"10:1\\n\"); a write of ID:VALUE sets one", "attributes, text-formats"},
    {"wpc_ready", "requests go out without the readiness check",
     "first character '1' or 'Y' when requests may go out ('0' or 'N' when not)", "attributes, text-formats"},
    {"ccreset", "a wait that runs out cannot reset the channel (\"Cannot open ccreset path\")",
     "\"1\" with no line end resets the channel: a pending send is dropped and both done flags read '0'",
     "attributes, ccreset"},
    {"authstart", "setAuthStart starts nothing (\"Cannot open authstart path\")",
     "a write of \"1\" starts authentication; then reads '1' or 'Y' (started) or 'B' (busy)",
     "attributes, text-formats"},
    {"ptmc_id", "getPTMC fails with \"Failed to open\" (WLC_ERR_IO)",
     "the manufacturer code in hex with a line end (\"1234\\n\")", "attributes, text-formats"},
    {"compatibility", "getWlcInfo returns WLC_ERR_NOT_SUPPORTED", "decimal, one line",
     "attributes, text-formats"},
    {"qispec", "getWlcInfo returns WLC_ERR_NOT_SUPPORTED", "decimal, one line", "attributes, text-formats"},
    {"fwupdate_data", "uploadFwUpdateData fails with \"Failed to open\" (WLC_ERR_IO)",
     "8 or 12 decimal numbers separated by blanks", "attributes"},
    {"qiid", "setQiId fails with \"Cannot open for write\" (WLC_ERR_IO)", "the Qi ID in decimal",
     "attributes"},
    {"maxpower", "getWlcInfo returns WLC_ERR_NOT_SUPPORTED", "decimal, one line", "attributes, text-formats"},
    {"negopower", "getWlcInfo returns WLC_ERR_NOT_SUPPORTED", "decimal, one line",
     "attributes, text-formats"},
    {"txlimitreason", "getWlcInfo returns WLC_ERR_NOT_SUPPORTED", "decimal, one line",
     "attributes, text-formats"},
};

// Compares contents, not pointers. An attribute without a row in kTexts gets empty strings rather
// than null pointers, so the code that builds std::string from them still works, and its cells on
// the page stay empty.
const AttributeTexts &textsOf(const char *name) {
    static const AttributeTexts kNone = {"", "", "", ""};
    for (const AttributeTexts &texts : kTexts)
        if (std::string(texts.name) == name) return texts;
    return kNone;
}

// Expects an attribute that is not itself a second place, as attributeTable() ensures; a second
// place outside the power supply would match its own entry in the loop. The first place of
// fan_level finds the battery's entry with the same file name and so becomes kFanLevel, while an
// attribute with no such partner stays kDevice.
Directory directoryOf(const wire::DriverAttribute &attribute) {
    if (attribute.directory == wire::Directory::kPowerSupply) return Directory::kPowerSupply;
    for (const wire::DriverAttribute &other : wire::kDriverAttributes)
        if (wire::isSecondPlace(other) && std::string(other.file) == attribute.file)
            return Directory::kFanLevel;
    return Directory::kDevice;
}

}  // namespace

// The rows are built once, on the first call, and the reference stays valid from then on, so
// callers may keep it or pointers to its entries.
const std::vector<AttributeSpec> &attributeTable() {
    // One row an attribute of the library: the battery's fan_level is the
    // second place of the device's, whose row says both.
    static const std::vector<AttributeSpec> table = [] {
        std::vector<AttributeSpec> rows;
        for (const wire::DriverAttribute &attribute : wire::kDriverAttributes) {
            if (wire::isSecondPlace(attribute)) continue;
            const AttributeTexts &texts = textsOf(attribute.role);
            // The values go in by position and must follow the field order of AttributeSpec.
            // withoutIt, format and checkedBy have the same type, so swapping them would still
            // compile and put texts in the wrong columns.
            rows.push_back({attribute.role, directoryOf(attribute), attribute.access, attribute.optional,
                            texts.withoutIt, wire::sysfsMode(attribute.access), texts.format,
                            texts.checkedBy});
        }
        return rows;
    }();
    return table;
}

// For "attributes, send" the separator is found at 10, which gives "attributes" and moves start to
// 12; no further one is found, so end becomes 16, the size, and gives "send". start is then 18 and
// the loop ends. An empty list gives no names.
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

// The wording for kFanLevel follows the order in which locateDriver() looks for the file. A new
// Directory value needs a case here, or the page would call it "device".
std::string where(const AttributeSpec &entry) {
    switch (entry.directory) {
    case Directory::kDevice: return "device";
    case Directory::kPowerSupply: return "wireless power supply";
    case Directory::kFanLevel: return "device, else battery";
    }
    return "device";
}

// Four octal digits with leading zeros, then the access in words: 0444 gives "0444 (read)" and
// 0200 "0200 (write)". Every other mode is described as read and write, as for 0644, so a new kind
// of mode needs its own branch.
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

// Makes the heading and the rows whose optional flag equals the argument. The two calls in
// attributePage() therefore show each attribute exactly once, in the order of attributeTable().
std::string table(bool optional) {
    std::string text =
        "| Attribute | Directory | Mode | Shows or takes | Checked by | Without it |\n"
        "|---|---|---|---|---|---|\n";
    for (const AttributeSpec &entry : attributeTable()) {
        if (entry.optional != optional) continue;
        std::string tests;
        // Puts each name in backquotes with a comma between them; the opening text depends on
        // whether a name came before, so no comma leads or trails.
        for (const std::string &name : checkingTests(entry))
            tests += (tests.empty() ? "`" : ", `") + name + "`";
        // The cells must stay in the order of the heading above. Only the two free texts go
        // through cell(), as where() and modeText() produce no bar.
        text += "| `" + std::string(entry.name) + "` | " + where(entry) + " | " + modeText(entry.mode) +
                " | " + cell(entry.format) + " | " + tests + " | " + cell(entry.withoutIt) + " |\n";
    }
    return text;
}

}  // namespace

// The blank lines around each table are needed: Markdown would take text directly below a table as
// one more row.
std::string attributePage() {
    return "### Attributes a driver must have\n\n" + table(false) +
           "\n### Attributes that may be missing\n\n"
           "The library works without them, as the last column says.\n\n" +
           table(true);
}

}  // namespace wlcctl::conformance
