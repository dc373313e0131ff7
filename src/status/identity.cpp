// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Who the charger is: serial number and manufacturer code, and the Qi ID.

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "platform/export.h"
#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"
#include "setup/attribute_store.h"
#include "status/identity.h"

using namespace wlc;

namespace {

// Last values logged, so that a value polled often is logged once per
// change. Read and written only by readDevicePresence() and getPTMC().
uint64_t lastSerialValue = 0;
uint64_t lastPtmc = 0;

// Serial-derived type when the serial is 0 or holds no digits.
constexpr uint8_t kUnknownType = 7;

// The words that name a one-line hex attribute in its failure logs.
struct HexAttributeNames {
    const char *name;   // "Failed to get <name> <path>, err <n>: <text>"
    const char *label;  // "<label> is invalid", for an empty text
};

constexpr HexAttributeNames kSerialNames{"serial", "Serial"};
constexpr HexAttributeNames kPtmcNames{"ptmc", "ptmc"};

// Reads the one-line hex attribute at @p path into @p text with its line end
// dropped. Every failure is logged, with the words of @p names, and gives
// WLC_ERR_IO.
WlcStatus readHexText(const char *path, const HexAttributeNames &names, LineBuffer &text) {
    AttributeStream file(path, "r");
    if (!file.isOpen()) {
        const int error = errno;
        WLC_LOGE("Failed to open %s, err %d: %s\n", displayPath(path), error, strerror(error));
        return WLC_ERR_IO;
    }
    errno = 0;
    const bool read = file.readLine(text);
    const int error = errno;
    file.close();
    if (!read) {
        WLC_LOGE("Failed to get %s %s, err %d: %s\n", names.name, path, error, strerror(error));
        return WLC_ERR_IO;
    }
    const size_t length = strlen(text);
    if (length == 0) {
        WLC_LOGE("%s is invalid\n", names.label);
        return WLC_ERR_IO;
    }
    // Drivers end the line with a newline; the last character goes whatever
    // it is.
    text[length - 1] = '\0';
    return WLC_OK;
}

uint64_t parseHex(const char *text) { return strtoull(text, nullptr, 16); }

}  // namespace

namespace wlc {

WlcStatus readDevicePresence(uint8_t *type, uint32_t *value) {
    const char *path = attributePaths().serial_number;
    LineBuffer text;
    const WlcStatus status = readHexText(path, kSerialNames, text);
    if (status != WLC_OK) return status;
    if (strcmp(text, "(null)") == 0) {
        WLC_LOGE("Serial is null\n");
        return WLC_ERR_IO;
    }

    const uint64_t serial = parseHex(text);
    const uint8_t serialType = serial == 0 ? kUnknownType : static_cast<uint8_t>(serial >> 24);
    *type = serialType;
    *value = static_cast<uint32_t>(serial);
    if (serial != lastSerialValue) {
        lastSerialValue = serial;
        WLC_LOGD("val=%" PRIx64 " type=%x serial=%s\n", serial, serialType, text);
    }
    return WLC_OK;
}

}  // namespace wlc

extern "C" WLC_EXPORT WlcStatus isDevicePresent(uint8_t *type, uint32_t *value) {
    if (type == nullptr || value == nullptr) return WLC_ERR_INVALID;
    return readDevicePresence(type, value);
}

extern "C" WLC_EXPORT WlcStatus getPTMC(uint32_t *ptmc) {
    if (ptmc == nullptr) return WLC_ERR_INVALID;
    const char *path = attributePaths().ptmc_id;
    LineBuffer text;
    const WlcStatus status = readHexText(path, kPtmcNames, text);
    if (status != WLC_OK) return status;

    const uint64_t code = parseHex(text);
    *ptmc = static_cast<uint32_t>(code);
    if (code != lastPtmc) {
        lastPtmc = code;
        WLC_LOGD("ptmc=0x%x\n", static_cast<uint32_t>(code));
    }
    return WLC_OK;
}

extern "C" WLC_EXPORT WlcStatus setQiId(uint16_t id) {
    constexpr StoreRule kQiIdRule{"wb", StoreBuffering::kUnbuffered, StoreCheck::kWriteAndClose,
                                  OpenFailureLog::kCannotOpenForWrite};
    return writeAttributeText(attributePaths().qiid, kQiIdRule, WLC_ERR_IO, "%d", id);
}
