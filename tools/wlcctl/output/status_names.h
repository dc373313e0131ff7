// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Names of the library's status codes, for messages and JSON.
#pragma once

#include <cstdint>
#include <string>

namespace wlcctl {

// "WLC_ERR_TIMEOUT" for 9, and so on; nullptr for a code the library does
// not define (an answer's error frame may carry any pad code).
const char *statusName(int32_t status);

// "WLC_ERR_TIMEOUT (9)"; "code 66" for a code without a name.
std::string describeStatus(int32_t status);

// Exit code of a failed operation: the status itself when it fits an exit
// code (1 to 255), otherwise EX_SOFTWARE (70).
int exitCodeFor(int32_t status);

}  // namespace wlcctl
