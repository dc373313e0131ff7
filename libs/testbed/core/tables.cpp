// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The simulator's faults and quirks as the test bed offers them, in wlcsim's
// order. tests/facts/testbed_tables_test.cpp holds names and arguments to
// `wlcsim --list-faults`, and names and rules to `wlcsim --list-quirks`,
// line for line.
#include "wlcsim/testbed_core.h"

namespace {

const wlcsim_tb_table_entry kFaults[] = {
    {"refuse", "ATTR [ERRNO]", "writes to ATTR fail with ERRNO (a name or a number; EIO by default)"},
    {"missing", "ATTR", "ATTR disappears from its directory (ENOENT)"},
    {"txdone_never", "", "txdone does not rise (and no answer follows)"},
    {"rxdone_never", "", "txdone rises, rxdone does not (no answer)"},
    {"spurious_txdone", "[N]", "N (default 1) wakes of txdone's pollers while it still reads 0"},
    {"spurious_rxdone", "[N]", "N (default 1) wakes of rxdone's pollers while it still reads 0"},
    {"bad_crc", "", "the answer frame's CRC byte is inverted"},
    {"wrong_seq", "", "the answer frame carries the request's sequence number + 1"},
    {"wrong_type", "[TYPE]", "the answer frame carries type TYPE (0 to 31), by default the request's + 1"},
    {"bad_length", "", "the answer frame's length byte is one too many"},
    {"trailing_bytes", "[N]", "N (default 2) bytes 0xee after the CRC byte; rxlen counts them"},
    {"error_frame", "CODE", "the answer is an error frame with the payload byte CODE (0 to 255)"},
    {"rxlen_excess", "[N]", "rxlen announces N (default 1) more bytes than rxdata holds"},
    {"rxlen_nodigits", "", "rxlen reads \"n/a\""},
    {"wpc_not_ready", "", "wpc_ready reads 0"},
    {"authstart_busy", "", "authstart reads B after a write of 1"},
};

const wlcsim_tb_table_entry kQuirks[] = {
    {"missing-rxlen", "", "rxlen is missing: the received length cannot be read"},
    {"flag-text", "", "txdone and rxdone read \"Y\"/\"N\" instead of '1'/'0'"},
    {"plain-file-poll", "", "the done flags poll like plain files: poll never reports an event"},
    {"poll-always", "", "the done flags always report an event to poll, also when nothing changed"},
    {"no-notify", "", "the done flags rise without waking a poll (no sysfs_notify)"},
    {"serial-no-line-end", "", "serial_number has no line end"},
    {"rxlen-hex", "", "rxlen is shown in hexadecimal instead of decimal"},
    {"rxlen-overstated", "", "rxlen is larger than what rxdata holds"},
    {"stale-rxdone", "", "a new send leaves rxdone at '1' from the previous answer"},
    {"ccreset-needs-newline", "", "ccreset refuses '1' without a line end"},
    {"txlen-needs-newline", "", "txlen refuses a length without a line end"},
    {"no-ebusy", "", "a txlen while a send is in progress replaces it instead of failing with EBUSY"},
    {"slow-answer", "", "breaks no rule: the pad answers 3 s after txdone, a slow but correct driver"},
    {"spurious-wakes", "",
     "a timer wakes every poll on the done flags every 100 ms although nothing changed"},
    {"slow-reset", "", "a ccreset clears the done flags only 500 ms after the write"},
    {"reset-keeps-rxdone", "", "a ccreset clears txdone but leaves rxdone raised"},
    {"reset-keeps-send", "",
     "a ccreset during a send keeps it going: its txdone and answer still come after the reset"},
};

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
