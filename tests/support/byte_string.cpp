// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/byte_string.h"

namespace wlctest {

std::string bytes(std::initializer_list<uint8_t> values) {
    std::string result;
    for (uint8_t value : values)
        result.push_back(static_cast<char>(value));
    return result;
}

}  // namespace wlctest
