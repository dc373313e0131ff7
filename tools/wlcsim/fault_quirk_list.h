// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The simulator's faults and quirks, one row each, in the order of the
// manual page, --list-faults and --list-quirks. This is the one list: wlcsim
// expands it into its fault table (faults.cpp: how the "fault" command reads
// and sets each fault) and its quirks (quirks.h, quirks.cpp); the test bed
// core, which includes this file alone, expands it into its tables of names,
// arguments and what each does (libs/testbed/core/tables.cpp). A fault or a
// quirk is added here, once.
//
// WLCSIM_FAULT_LIST(X) calls, for each fault,
//   X(NAME, ARGUMENTS, ABOUT, TAKES, FLAG, NUMBER, FALLBACK, MIN, MAX):
//   its name and arguments as --list-faults prints them, what it does, and
//   the rest as FaultEntry (faults.h) has them: TAKES a FaultArgs value,
//   FLAG and NUMBER members of Faults (or nullptr), the numbers of a kCount
//   or kCode fault (without TYPE, wrong_type's answer carries the request's
//   type + 1: wrongTypeValue -1).
// WLCSIM_QUIRK_LIST(X) calls, for each quirk, X(QUIRK, NAME, RULE): its Quirk
//   enumerator, its --quirk name and the rule it breaks.
#ifndef WLCSIM_FAULT_QUIRK_LIST_H
#define WLCSIM_FAULT_QUIRK_LIST_H

// clang-format off
#define WLCSIM_FAULT_LIST(X)                                                                                 \
    X("refuse", "ATTR [ERRNO]",                                                                              \
      "writes to ATTR fail with ERRNO (a name or a number; EIO by default)",                                 \
      kAttributeErrno, nullptr, nullptr, 0, 0, 0)                                                            \
    X("missing", "ATTR", "ATTR disappears from its directory (ENOENT)",                                      \
      kAttribute, nullptr, nullptr, 0, 0, 0)                                                                 \
    X("txdone_never", "", "txdone does not rise (and no answer follows)",                                    \
      kNone, &Faults::txdoneNever, nullptr, 0, 0, 0)                                                         \
    X("rxdone_never", "", "txdone rises, rxdone does not (no answer)",                                       \
      kNone, &Faults::rxdoneNever, nullptr, 0, 0, 0)                                                         \
    X("spurious_txdone", "[N]", "N (default 1) wakes of txdone's pollers while it still reads 0",            \
      kCount, nullptr, &Faults::spuriousTxdone, 1, 1, 1000)                                                  \
    X("spurious_rxdone", "[N]", "N (default 1) wakes of rxdone's pollers while it still reads 0",            \
      kCount, nullptr, &Faults::spuriousRxdone, 1, 1, 1000)                                                  \
    X("bad_crc", "", "the answer frame's CRC byte is inverted",                                              \
      kNone, &Faults::badCrc, nullptr, 0, 0, 0)                                                              \
    X("wrong_seq", "", "the answer frame carries the request's sequence number + 1",                         \
      kNone, &Faults::wrongSeq, nullptr, 0, 0, 0)                                                            \
    X("wrong_type", "[TYPE]",                                                                                \
      "the answer frame carries type TYPE (0 to 31), by default the request's + 1",                          \
      kCount, &Faults::wrongType, &Faults::wrongTypeValue, -1, 0, 31)                                        \
    X("bad_length", "", "the answer frame's length byte is one too many",                                    \
      kNone, &Faults::badLength, nullptr, 0, 0, 0)                                                           \
    X("trailing_bytes", "[N]", "N (default 2) bytes 0xee after the CRC byte; rxlen counts them",             \
      kCount, nullptr, &Faults::trailingBytes, 2, 1, 512)                                                    \
    X("error_frame", "CODE", "the answer is an error frame with the payload byte CODE (0 to 255)",           \
      kCode, nullptr, &Faults::errorFrame, 0, 0, 255)                                                        \
    X("rxlen_excess", "[N]", "rxlen announces N (default 1) more bytes than rxdata holds",                   \
      kCount, nullptr, &Faults::rxlenExcess, 1, 1, 60000)                                                    \
    X("rxlen_nodigits", "", "rxlen reads \"n/a\"",                                                           \
      kNone, &Faults::rxlenNoDigits, nullptr, 0, 0, 0)                                                       \
    X("wpc_not_ready", "", "wpc_ready reads 0",                                                              \
      kNone, &Faults::wpcNotReady, nullptr, 0, 0, 0)                                                         \
    X("authstart_busy", "", "authstart reads B after a write of 1",                                          \
      kNone, &Faults::authstartBusy, nullptr, 0, 0, 0)

#define WLCSIM_QUIRK_LIST(X)                                                                                 \
    X(MissingRxlen, "missing-rxlen", "rxlen is missing: the received length cannot be read")                 \
    X(FlagText, "flag-text", "txdone and rxdone read \"Y\"/\"N\" instead of '1'/'0'")                        \
    X(PlainFilePoll, "plain-file-poll",                                                                      \
      "the done flags poll like plain files: poll never reports an event")                                   \
    X(PollAlways, "poll-always",                                                                             \
      "the done flags always report an event to poll, also when nothing changed")                            \
    X(NoNotify, "no-notify", "the done flags rise without waking a poll (no sysfs_notify)")                  \
    X(SerialNoLineEnd, "serial-no-line-end", "serial_number has no line end")                                \
    X(RxlenHex, "rxlen-hex", "rxlen is shown in hexadecimal instead of decimal")                             \
    X(RxlenOverstated, "rxlen-overstated", "rxlen is larger than what rxdata holds")                         \
    X(StaleRxdone, "stale-rxdone", "a new send leaves rxdone at '1' from the previous answer")               \
    X(CcresetNeedsNewline, "ccreset-needs-newline", "ccreset refuses '1' without a line end")                \
    X(TxlenNeedsNewline, "txlen-needs-newline", "txlen refuses a length without a line end")                 \
    X(NoEbusy, "no-ebusy",                                                                                   \
      "a txlen while a send is in progress replaces it instead of failing with EBUSY")                       \
    X(SlowAnswer, "slow-answer",                                                                             \
      "breaks no rule: the pad answers 3 s after txdone, a slow but correct driver")                         \
    X(SpuriousWakes, "spurious-wakes",                                                                       \
      "a timer wakes every poll on the done flags every 100 ms although nothing changed")                    \
    X(SlowReset, "slow-reset", "a ccreset clears the done flags only 500 ms after the write")                \
    X(ResetKeepsRxdone, "reset-keeps-rxdone", "a ccreset clears txdone but leaves rxdone raised")            \
    X(ResetKeepsSend, "reset-keeps-send",                                                                    \
      "a ccreset during a send keeps it going: its txdone and answer still come after the reset")
// clang-format on

#endif
