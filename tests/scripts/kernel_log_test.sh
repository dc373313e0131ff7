#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The verdict on a guest kernel's log (scripts/lib/kernel-log.sh): a table
# of logs and taints, each clean or not, with the reason it names.
# usage: kernel_log_test.sh SOURCE_DIR
set -uo pipefail

# shellcheck source=/dev/null
. "$1/scripts/lib/kernel-log.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
boot='[    1.984704] wlc_ref: loading out-of-tree module taints kernel.'

# case NAME TAINT EXTRA_DMESG_LINE WANTED_STATUS WANTED_REASON_FRAGMENT
case_() {
  local name=$1 taint=$2 extra=$3 wanted=$4 reason=$5 out status
  rm -f "$work"/*
  printf '%s\n%s\n' "$boot" "$extra" >"$work/dmesg.log"
  echo "run-kernel: booted in 1.6 s" >"$work/console.log"
  [ "$taint" = none ] || echo "$taint" >"$work/tainted"
  out=$(kernel_log_clean "$work" 2>&1)
  status=$?
  if [ "$status" -ne "$wanted" ] || { [ -n "$reason" ] && ! grep -qF -- "$reason" <<<"$out"; } ||
    { [ -z "$reason" ] && [ -n "$out" ]; }; then
    echo "FAIL: $name: status $status (wanted $wanted), output: $out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

case_ "clean, O and E" 12288 "" 0 ""
case_ "clean, untainted" 0 "" 0 ""
case_ "a warning" 12288 "[    2.6] WARNING: CPU: 0 PID: 1 at drivers/x.c:1 f+0x1/0x2" 1 "shows trouble (dmesg.log)"
case_ "a bug" 12288 "[    2.6] BUG: sleeping function called from invalid context" 1 "BUG: sleeping function"
case_ "an oops" 12288 "[    2.6] Oops: 0000 [#1] PREEMPT SMP" 1 "Oops: 0000"
case_ "a lockdep splat" 12288 "[    2.6] WARNING: possible circular locking dependency detected" 1 "circular locking"
case_ "a hung task" 12288 "[  122.0] INFO: task rmmod:88 blocked for more than 120 seconds." 1 "blocked for more than"
case_ "a soft lockup" 12288 "[   30.0] watchdog: BUG: soft lockup - CPU#0 stuck for 22s!" 1 "soft lockup"
case_ "taint W as well" 12800 "" 1 "the kernel is tainted: 12800 (only O and E, 12288, are expected)"
case_ "taint D (died)" 12416 "" 1 "the kernel is tainted: 12416"
case_ "taint not saved" none "" 1 "the kernel's taint could not be read"
case_ "taint not a number" "x" "" 1 "the kernel's taint could not be read"
rm -f "$work/console.log"
printf '%s\n' "$boot" >"$work/dmesg.log"
echo 12288 >"$work/tainted"
if out=$(kernel_log_clean "$work" 2>&1) || ! grep -qF "no kernel log $work/console.log" <<<"$out"; then
  echo "FAIL: a missing console log: $out"
  failures=$((failures + 1))
else
  echo "ok: a missing console log"
fi
[ "$failures" -eq 0 ]
