#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# scripts/run-kernel.sh before it boots anything: a usage error is 64, and a
# machine where qemu cannot run gets a skip (77) that names the reason, or a
# failure with WLC_REQUIRE_KERNEL=1 (as CI runs it).
# usage: run_kernel_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$(cd "$1" && pwd)
failures=0
expect() {  # expect NAME WANTED_STATUS WANTED_LINE COMMAND...
  local name=$1 wanted=$2 line=$3 out status
  shift 3
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$wanted" ] || ! grep -qxF -- "$line" <<<"$out"; then
    echo "FAIL: $name: exit $status (wanted $wanted), output:"
    echo "$out"
    echo "(wanted the line: $line)"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

expect "--kernel alone" 64 "run-kernel: --kernel needs --kernel-build" \
  "$source_dir/scripts/run-kernel.sh" --kernel /boot/nothing
expect "unknown option" 64 "usage: scripts/run-kernel.sh [--kernel IMAGE --kernel-build DIR]" \
  "$source_dir/scripts/run-kernel.sh" --bogus
# The skip comes after the script's installs: checked only where they are
# done already (scripts/install-deps.sh), so this test installs nothing.
missing=""
for package in linux-image-amd64 linux-headers-amd64 qemu-system-x86 busybox-static cpio make gcc kmod xz-utils; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)
  [ "$status" = "install ok installed" ] || missing+=" $package"
done
[ "$failures" -eq 0 ] || exit 1
if [ -n "$missing" ]; then
  echo "SKIP: the skip where qemu cannot run: not installed:$missing"
  exit 77
fi
expect "no qemu" 77 \
  "run-kernel: SKIP: qemu cannot run here: /nonexistent/qemu is missing" \
  env WLC_QEMU=/nonexistent/qemu WLC_STEP_SKIPS= WLC_REQUIRE_KERNEL=0 "$source_dir/scripts/run-kernel.sh"
expect "no qemu, required" 1 \
  "run-kernel: FAIL: qemu cannot run here: /nonexistent/qemu is missing (WLC_REQUIRE_KERNEL=1)" \
  env WLC_QEMU=/nonexistent/qemu WLC_STEP_SKIPS= WLC_REQUIRE_KERNEL=1 "$source_dir/scripts/run-kernel.sh"
[ "$failures" -eq 0 ]
