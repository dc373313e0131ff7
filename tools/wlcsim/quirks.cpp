// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "quirks.h"

namespace wlcsim {

// Expands the macro list into one static table, built on the first call, which both the name
// lookup and Quirks::names walk; pointers from findQuirk therefore stay valid after it returns.
const std::vector<QuirkInfo> &quirkTable() {
#define WLCSIM_QUIRK_INFO(quirk, name, rule) {Quirk::quirk, name, rule},
    static const std::vector<QuirkInfo> table = {WLCSIM_QUIRK_LIST(WLCSIM_QUIRK_INFO)};
#undef WLCSIM_QUIRK_INFO
    return table;
}

const QuirkInfo *findQuirk(const std::string &name) {
    // Compares whole names, case included; the first matching row wins.
    for (const QuirkInfo &info : quirkTable())
        if (name == info.name) return &info;
    return nullptr;
}

std::vector<std::string> Quirks::names() const {
    std::vector<std::string> out;
    for (const QuirkInfo &info : quirkTable())
        if (has(info.quirk)) out.push_back(info.name);
    return out;
}

}  // namespace wlcsim
