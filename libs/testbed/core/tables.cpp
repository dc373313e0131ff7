// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The simulator's faults and quirks as the test bed offers them: the rows of
// the simulator's one list (tools/wlcsim/fault_quirk_list.h, a list and
// nothing else), in its order. tests/facts/testbed_tables_test.cpp holds
// them to `wlcsim --list-faults` and `wlcsim --list-quirks`, line for line.
#include "wlcsim/testbed_core.h"

#include "../../../tools/wlcsim/fault_quirk_list.h"

namespace {

#define WLCSIM_TB_FAULT(name, arguments, about, ...) {name, arguments, about},
const wlcsim_tb_table_entry kFaults[] = {WLCSIM_FAULT_LIST(WLCSIM_TB_FAULT)};
#undef WLCSIM_TB_FAULT

#define WLCSIM_TB_QUIRK(quirk, name, rule) {name, "", rule},
const wlcsim_tb_table_entry kQuirks[] = {WLCSIM_QUIRK_LIST(WLCSIM_TB_QUIRK)};
#undef WLCSIM_TB_QUIRK

template <typename T, size_t N>
constexpr size_t countOf(const T (&)[N]) {
    return N;
}

}  // namespace

extern "C" {

size_t wlcsim_tb_fault_count(void) { return countOf(kFaults); }
const struct wlcsim_tb_table_entry *wlcsim_tb_fault(size_t index) {
    return index < countOf(kFaults) ? &kFaults[index] : nullptr;
}
size_t wlcsim_tb_quirk_count(void) { return countOf(kQuirks); }
const struct wlcsim_tb_table_entry *wlcsim_tb_quirk(size_t index) {
    return index < countOf(kQuirks) ? &kQuirks[index] : nullptr;
}

}  // extern "C"
