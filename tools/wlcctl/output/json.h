// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// JSON documents keep their keys in the order the code adds them, so that
// --json output reads like the text output.
#pragma once

#include <nlohmann/json.hpp>

namespace wlcctl {
using Json = nlohmann::ordered_json;
}
