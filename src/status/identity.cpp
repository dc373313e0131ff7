// Who the charger is: serial number and manufacturer code, and the Qi ID.

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "platform/export.h"
#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"
#include "status/identity.h"
#include "status/write_attribute.h"

using namespace wlc;

namespace {

// Last values logged, so that a value polled often is logged once per
// change. Read and written only by readDevicePresence() and getPTMC().
uint64_t lastSerialValue = 0;
uint64_t lastPtmc = 0;

// Serial-derived type when the serial is 0 or holds no digits.
constexpr uint8_t kUnknownType = 7;

// How reading a one-line hex attribute ended.
enum class HexRead { kText, kNotOpened, kNoLine, kEmpty };

// Reads the one-line hex attribute at @p path into @p text with its line end
// dropped. A failed open is logged here; the other failures are logged by
// the caller, with its own message as a literal that -Wformat can check, and
// @p error holds the error number of a failed read.
HexRead readHexText(const char *path, LineBuffer &text, int *error) {
    AttributeStream file(path, "r");
    if (!file.isOpen()) {
        *error = errno;
        WLC_LOGE("Failed to open %s, err %d: %s\n", displayPath(path), *error, strerror(*error));
        return HexRead::kNotOpened;
    }
    errno = 0;
    bool read = file.readLine(text);
    *error = errno;
    file.close();
    if (!read) return HexRead::kNoLine;
    size_t length = strlen(text);
    if (length == 0) return HexRead::kEmpty;
    // Drivers end the line with a newline; the last character goes whatever
    // it is.
    text[length - 1] = '\0';
    return HexRead::kText;
}

uint64_t parseHex(const char *text) { return strtoull(text, nullptr, 16); }

}  // namespace

namespace wlc {

WlcStatus readDevicePresence(uint8_t *type, uint32_t *value) {
    const char *path = attributePaths().serial_number;
    LineBuffer text;
    int error = 0;
    switch (readHexText(path, text, &error)) {
    case HexRead::kText: break;
    case HexRead::kNotOpened: return WLC_ERR_IO;
    case HexRead::kNoLine:
        WLC_LOGE("Failed to get serial %s, err %d: %s\n", path, error, strerror(error));
        return WLC_ERR_IO;
    case HexRead::kEmpty:
        WLC_LOGE("Serial is invalid\n");
        return WLC_ERR_IO;
    }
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
    int error = 0;
    switch (readHexText(path, text, &error)) {
    case HexRead::kText: break;
    case HexRead::kNotOpened: return WLC_ERR_IO;
    case HexRead::kNoLine:
        WLC_LOGE("Failed to get ptmc %s, err %d: %s\n", path, error, strerror(error));
        return WLC_ERR_IO;
    case HexRead::kEmpty:
        WLC_LOGE("ptmc is invalid\n");
        return WLC_ERR_IO;
    }

    const uint64_t code = parseHex(text);
    *ptmc = static_cast<uint32_t>(code);
    if (code != lastPtmc) {
        lastPtmc = code;
        WLC_LOGD("ptmc=0x%x\n", static_cast<uint32_t>(code));
    }
    return WLC_OK;
}

extern "C" WLC_EXPORT WlcStatus setQiId(uint16_t id) {
    return writeAttributeText(attributePaths().qiid, "wb", kUnbuffered, "%d", id);
}
