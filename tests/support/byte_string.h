// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Raw bytes as a string, as they go into and come out of attribute files:
// bytes({0x01, 0x02}).

#include <cstdint>
#include <initializer_list>
#include <string>

namespace wlctest {

std::string bytes(std::initializer_list<uint8_t> values);

}  // namespace wlctest
