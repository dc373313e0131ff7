#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Compares the ABI of the built shared library with the baseline kept in
# abi/ and fails on any difference: a function added, removed or changed, a
# type of the public header changed, a new SONAME.
#
# usage: scripts/check-abi.sh [--update] [BUILD_DIR]
#   BUILD_DIR: a built tree with debug info (RelWithDebInfo, the default build
#   type); default `build`. The library target is brought up to date first;
#   a directory that is not configured yet is set up for the library alone.
#   --update: rewrite the baseline from that library instead (an intended ABI
#   change; commit the new baseline with it).
#
# Only the exported functions and the types they use count, so the
# library's internals may change freely.
set -euo pipefail

cd "$(dirname "$0")/.."
update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi
build=${1:-build}
baseline=abi/libwlcproto_aidl-default.abi
library=$build/src/libwlcproto_aidl-default.so

fail() {
  echo "check-abi: $*" >&2
  exit 1
}

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "== configure $build for the library alone"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWLC_BUILD_TESTS=OFF -DWLC_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target wlcproto >/dev/null
# The section list is read whole before it is searched: piped into an
# early-exiting reader under pipefail, readelf could die of SIGPIPE after the
# match and fail the check for a library that has its debug info.
sections=$(readelf -S "$library")
[[ $sections == *' .debug_info '* ]] ||
  fail "$library has no debug info; build it as RelWithDebInfo"

write_abi() {
  # Locations are kept as bare file names, so the baseline does not depend on
  # where the tree is checked out.
  abidw --headers-dir include --exported-interfaces-only --drop-private-types \
    --no-corpus-path --no-comp-dir-path --short-locs --type-id-style hash "$library"
}

# Internal types cannot get in: only exported functions are analysed, and
# their signatures hold nothing but the public header's types. No
# --headers-dir2 here: it takes every type declared outside include/ for a
# private one and hides its changes, so a parameter turned from uint16_t
# into uint32_t (both typedefs of <stdint.h>) would pass.
compare() {
  abidiff --exported-interfaces-only --no-show-locs "$1" "$library"
}

if [ "$update" -eq 1 ]; then
  mkdir -p abi
  write_abi >"$baseline.new"
  mv "$baseline.new" "$baseline"
  echo "== baseline $baseline written from $library"
  exit 0
fi

[ -f "$baseline" ] || fail "no baseline $baseline (make one with --update)"

# The comparison must be able to fail: a baseline altered in a public struct
# and in a standard integer type has to be reported.
work=$(mktemp -d /tmp/wlcproto-abi-XXXXXX)
trap 'rm -rf "$work"' EXIT
for alteration in \
  "s/\\(<class-decl name='FwUpdateData' size-in-bits='\\)256'/\\1288'/" \
  "s/\\(<type-decl name='unsigned short int' size-in-bits='\\)16'/\\132'/"; do
  sed "$alteration" "$baseline" >"$work/altered.abi"
  ! cmp -s "$baseline" "$work/altered.abi" || fail "'$alteration' changes nothing in $baseline"
  if compare "$work/altered.abi" >/dev/null; then
    fail "abidiff does not see '$alteration'; the comparison is broken"
  fi
done

status=0
report=$(compare "$baseline") || status=$?
if [ "$status" -ne 0 ]; then
  echo "$report" >&2
  fail "ABI of $library differs from $baseline (abidiff status $status)." \
    "If the change is intended: scripts/check-abi.sh --update $build, and commit $baseline."
fi
echo "== ABI matches $baseline"
