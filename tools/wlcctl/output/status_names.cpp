// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "status_names.h"

#include "context/command_error.h"
#include "wlcproto.h"

namespace wlcctl {

// The names are string literals, so the pointer stays valid for the whole run and is not to be
// freed.
const char *statusName(int32_t status) {
    switch (status) {
    case WLC_OK: return "WLC_OK";
    case WLC_ERR_SHORT_PACKET: return "WLC_ERR_SHORT_PACKET";
    case WLC_ERR_CRC: return "WLC_ERR_CRC";
    case WLC_ERR_INVALID: return "WLC_ERR_INVALID";
    case WLC_ERR_IO: return "WLC_ERR_IO";
    case WLC_ERR_NOT_FOUND: return "WLC_ERR_NOT_FOUND";
    case WLC_ERR_TIMEOUT: return "WLC_ERR_TIMEOUT";
    case WLC_ERR_SEQUENCE: return "WLC_ERR_SEQUENCE";
    case WLC_ERR_TLV_LENGTH: return "WLC_ERR_TLV_LENGTH";
    case WLC_ERR_BUSY: return "WLC_ERR_BUSY";
    case WLC_ERR_NOT_SUPPORTED: return "WLC_ERR_NOT_SUPPORTED";
    default: return nullptr;
    }
}

std::string describeStatus(int32_t status) {
    const char *name = statusName(status);
    // Tested before the std::string below is built, which must not be given a null pointer.
    if (name == nullptr) return "code " + std::to_string(status);
    return std::string(name) + " (" + std::to_string(status) + ")";
}

int exitCodeFor(int32_t status) {
    // An exit status keeps eight bits, so 256 would reach the shell as 0 and look like success.
    // Such codes and negative ones become kExitSoftware; 0 itself passes through.
    if (status >= 0 && status <= 255) return static_cast<int>(status);
    return kExitSoftware;
}

}  // namespace wlcctl
