// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The one way the tools turn a JSON document into text. Documents carry
// text from outside (control commands, scenario and capture contents, file
// names, attribute values), which need not be UTF-8; nlohmann::json's
// default dump() throws on such bytes, and an uncaught throw ends the
// process (for wlcsim, with a dead mount). Here each invalid byte becomes
// U+FFFD instead. tests/tools/check_json_dumps.cmake keeps every other dump()
// out of the tools.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace wlcjson {

// Compact text (or indented by @p indent spaces); @p asciiOnly escapes
// everything outside ASCII, as a page embedded in HTML wants.
template <typename Json>
std::string jsonText(const Json &document, bool asciiOnly = false, int indent = -1) {
    return document.dump(indent, ' ', asciiOnly, nlohmann::json::error_handler_t::replace);
}

}  // namespace wlcjson
