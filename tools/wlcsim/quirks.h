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

namespace wlcsim {

enum class Quirk {
    MissingRxlen,         // no rxlen attribute
    FlagText,             // done flags read "Y"/"N"
    PlainFilePoll,        // done flags poll like plain files: never report, never wake
    PollAlways,           // done flags always report an event to poll
    NoNotify,             // done flags change without waking a poll
    SerialNoLineEnd,      // serial_number without its line end
    RxlenHex,             // rxlen shown in hexadecimal
    RxlenOverstated,      // rxlen larger than what rxdata holds
    StaleRxdone,          // a new send leaves rxdone at '1' from the last answer
    CcresetNeedsNewline,  // ccreset refuses "1" without a line end
    TxlenNeedsNewline,    // txlen refuses a length without a line end
    NoEbusy,              // a txlen while a send is in progress replaces it
    SlowAnswer,           // the pad answers 3 s after txdone (a slow but correct driver)
    SpuriousWakes,        // a timer wakes every poll on the done flags every 100 ms, nothing changed
    SlowReset,            // a ccreset clears the done flags only 500 ms after the write
    ResetKeepsRxdone,     // a ccreset clears txdone but leaves rxdone as it was
    ResetKeepsSend,       // a ccreset leaves a send in flight going: its txdone and answer still come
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
