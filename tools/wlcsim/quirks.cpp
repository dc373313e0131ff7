// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "quirks.h"

namespace wlcsim {

const std::vector<QuirkInfo> &quirkTable() {
    static const std::vector<QuirkInfo> table = {
        {Quirk::MissingRxlen, "missing-rxlen", "rxlen is missing: the received length cannot be read"},
        {Quirk::FlagText, "flag-text", "txdone and rxdone read \"Y\"/\"N\" instead of '1'/'0'"},
        {Quirk::PlainFilePoll, "plain-file-poll",
         "the done flags poll like plain files: poll never reports an event"},
        {Quirk::PollAlways, "poll-always",
         "the done flags always report an event to poll, also when nothing changed"},
        {Quirk::NoNotify, "no-notify", "the done flags rise without waking a poll (no sysfs_notify)"},
        {Quirk::SerialNoLineEnd, "serial-no-line-end", "serial_number has no line end"},
        {Quirk::RxlenHex, "rxlen-hex", "rxlen is shown in hexadecimal instead of decimal"},
        {Quirk::RxlenOverstated, "rxlen-overstated", "rxlen is larger than what rxdata holds"},
        {Quirk::StaleRxdone, "stale-rxdone", "a new send leaves rxdone at '1' from the previous answer"},
        {Quirk::CcresetNeedsNewline, "ccreset-needs-newline", "ccreset refuses '1' without a line end"},
        {Quirk::TxlenNeedsNewline, "txlen-needs-newline", "txlen refuses a length without a line end"},
        {Quirk::NoEbusy, "no-ebusy",
         "a txlen while a send is in progress replaces it instead of failing with EBUSY"},
        {Quirk::SlowAnswer, "slow-answer",
         "breaks no rule: the pad answers 3 s after txdone, a slow but correct driver"},
        {Quirk::SpuriousWakes, "spurious-wakes",
         "a timer wakes every poll on the done flags every 100 ms although nothing changed"},
        {Quirk::SlowReset, "slow-reset", "a ccreset clears the done flags only 500 ms after the write"},
        {Quirk::ResetKeepsRxdone, "reset-keeps-rxdone", "a ccreset clears txdone but leaves rxdone raised"},
        {Quirk::ResetKeepsSend, "reset-keeps-send",
         "a ccreset during a send keeps it going: its txdone and answer still come after the reset"},
    };
    return table;
}

const QuirkInfo *findQuirk(const std::string &name) {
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
