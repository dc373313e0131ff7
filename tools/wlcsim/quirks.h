// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Quirks: a driver that breaks one rule of what the library relies on, for
// proving that `wlcctl conformance` catches it. Unlike faults, quirks are
// chosen at start-up (--quirk NAME) and stay for the whole run: they are what
// the driver is, not something that happens to it. `clear` and `reset` keep
// them.
#ifndef WLCSIM_QUIRKS_H
#define WLCSIM_QUIRKS_H

#include <set>
#include <string>
#include <vector>

#include "fault_quirk_list.h"

namespace wlcsim {

// One per row of WLCSIM_QUIRK_LIST (fault_quirk_list.h), whose rule says
// what the driver does.
enum class Quirk {
#define WLCSIM_QUIRK_ENUMERATOR(quirk, name, rule) quirk,
    WLCSIM_QUIRK_LIST(WLCSIM_QUIRK_ENUMERATOR)
#undef WLCSIM_QUIRK_ENUMERATOR
};

struct QuirkInfo {
    Quirk quirk;
    const char *name;
    const char *rule;  // one line: the rule this driver breaks
};

// Every quirk, in the order --list-quirks shows them.
const std::vector<QuirkInfo> &quirkTable();
// The quirk called `name`, or nullptr.
const QuirkInfo *findQuirk(const std::string &name);

// How long the pad takes to answer with the slow-answer quirk.
constexpr int kSlowAnswerMs = 3000;
// The period of the spurious-wakes timer.
constexpr int kSpuriousWakeMs = 100;
// How long after the write the slow-reset quirk clears the flags.
constexpr int kSlowResetMs = 500;

class Quirks {
public:
    void add(Quirk q) { on_.insert(q); }
    bool has(Quirk q) const { return on_.count(q) != 0; }
    // Names of the quirks switched on, in table order.
    std::vector<std::string> names() const;

private:
    std::set<Quirk> on_;
};

}  // namespace wlcsim

#endif
