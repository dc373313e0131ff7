# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash
# The verdict on a guest kernel's log, for scripts/run-kernel.sh.
#
#   . scripts/lib/kernel-log.sh
#   kernel_log_clean DIR   0 when DIR/dmesg.log and DIR/console.log show no
#                          trouble and DIR/tainted holds an allowed taint;
#                          else 1, each reason on stderr
#
# Trouble is any line the kernel writes for a warning, a bug, an oops, a
# lockup, a hung task, a stall, a sanitizer report or a panic. Of the taint
# (/proc/sys/kernel/tainted, saved at the end of the run) only bits 12 (O,
# an out-of-tree module) and 13 (E, a module not signed with the kernel's
# key) are allowed: loading the reference driver sets both.

kernel_log_trouble='WARNING:|BUG:|Oops|general protection|Call Trace:|kernel BUG|UBSAN:|KASAN:|list_(add|del) corruption|INFO: task .* blocked|rcu_.*stall|Kernel panic'
kernel_log_allowed_taint=$(((1 << 12) | (1 << 13)))

kernel_log_clean() {
  local dir=$1 clean=0 file lines tainted
  for file in dmesg.log console.log; do
    if [ ! -r "$dir/$file" ]; then
      echo "run-kernel: no kernel log $dir/$file" >&2
      clean=1
    elif lines=$(grep -nE "$kernel_log_trouble" "$dir/$file"); then
      echo "run-kernel: the kernel log shows trouble ($file):" >&2
      echo "$lines" >&2
      clean=1
    fi
  done
  tainted=$(cat "$dir/tainted" 2>/dev/null || echo missing)
  if ! [[ "$tainted" =~ ^[0-9]+$ ]]; then
    echo "run-kernel: the kernel's taint could not be read ($dir/tainted)" >&2
    clean=1
  elif [ $((tainted & ~kernel_log_allowed_taint)) -ne 0 ]; then
    echo "run-kernel: the kernel is tainted: $tainted (only O and E, $kernel_log_allowed_taint, are expected)" >&2
    clean=1
  fi
  return $clean
}
