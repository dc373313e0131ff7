#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Installs the library to a temporary prefix, checks what was installed,
# builds examples/status.c against the installed copy twice (CMake package,
# then pkg-config) and runs both on a temporary directory of plain files
# standing in for the driver. A tree that built the tools also installs the
# simulator and its test bed: the test-bed example is then built with
# find_package(wlcproto COMPONENTS testbed) and run against the installed
# simulator (without /dev/fuse it is only built, and the script ends with
# 77, skipped, once the rest passed; scripts/lib/skip.sh).
#
# usage: scripts/check-install.sh [BUILD_DIR]
#   BUILD_DIR: an already built tree to install from; without it the library
#   alone is configured and built from scratch in a temporary directory.
set -euo pipefail

cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/lib/skip.sh
. scripts/lib/skip.sh
work=$(mktemp -d /tmp/wlcproto-install-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-install: $*" >&2
  exit 1
}

if [ $# -ge 1 ]; then
  build=$1
else
  build=$work/build
  echo "== build the library alone in $build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWLC_BUILD_TESTS=OFF -DWLC_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target wlcproto >/dev/null
  # The library's manual page, when pandoc is there to build it.
  if cmake --build "$build" --target help | grep -w manpages >/dev/null; then
    cmake --build "$build" --target manpages >/dev/null
  fi
fi

prefix=$work/prefix
echo "== install $build to $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# --- what was installed ------------------------------------------------------
pc_file=$(find "$prefix" -name wlcproto.pc -path '*/pkgconfig/*')
[ -n "$pc_file" ] || fail "no wlcproto.pc installed"
export PKG_CONFIG_LIBDIR
PKG_CONFIG_LIBDIR=$(dirname "$pc_file") # this prefix only, never the system's
libdir=$(pkg-config --variable=libdir wlcproto)
libdir=$(cd "$libdir" && pwd)

version=$(sed -n 's/^project(wlcproto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
[ "$(pkg-config --modversion wlcproto)" = "$version" ] ||
  fail "pkg-config version $(pkg-config --modversion wlcproto), project version $version"

library=libwlcproto_aidl-default.so
[ -f "$libdir/$library.$version" ] || fail "missing $libdir/$library.$version"
[ "$(readlink "$libdir/$library.$major")" = "$library.$version" ] || fail "bad $library.$major link"
[ "$(readlink "$libdir/$library")" = "$library.$major" ] || fail "bad $library link"
soname=$(readelf -d "$libdir/$library.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "$library.$major" ] || fail "SONAME is '$soname', expected $library.$major"

installed=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
# A tree that built the tools also installs the simulator's test bed.
testbed_files=""
if [ -d "$build/libs/testbed" ]; then
  testbed_files="include/wlcsim/testbed.h
include/wlcsim/testbed_core.h
${libdir#"$prefix"/}/libwlcsim_testbed.so
${libdir#"$prefix"/}/libwlcsim_testbed.so.0
${libdir#"$prefix"/}/libwlcsim_testbed.so.$version
${libdir#"$prefix"/}/libwlcsim_testbed_cxx.a
${libdir#"$prefix"/}/pkgconfig/wlcsim-testbed.pc
${libdir#"$prefix"/}/cmake/wlcproto/wlcprotoTestbedTargets.cmake
${libdir#"$prefix"/}/cmake/wlcproto/wlcprotoTestbedTargets-relwithdebinfo.cmake"
  testbed_library=libwlcsim_testbed.so
  [ "$(readlink "$libdir/$testbed_library")" = "$testbed_library.0" ] || fail "bad $testbed_library link"
  [ "$(readlink "$libdir/$testbed_library.0")" = "$testbed_library.$version" ] ||
    fail "bad $testbed_library.0 link"
  testbed_soname=$(readelf -d "$libdir/$testbed_library.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$testbed_soname" = "$testbed_library.0" ] ||
    fail "the test bed core's SONAME is '$testbed_soname', expected $testbed_library.0"
fi
# The manual pages, where pandoc built them; the tools with their pages and
# their bash completion, where the tree built them.
datadir=share
mandir=$datadir/man
manual_files=""
[ ! -f "$build/docs/man/wlcproto.3" ] || manual_files="$mandir/man3/wlcproto.3"
tool_files=""
if [ -d "$build/tools/wlcctl" ]; then
  tool_files="bin/wlcctl
$datadir/bash-completion/completions/wlcctl"
  [ -z "$manual_files" ] || manual_files="$manual_files
$mandir/man1/wlcctl.1"
fi
if [ -d "$build/tools/wlcctl-timeline" ]; then
  tool_files="$tool_files
bin/wlcctl-timeline
$datadir/bash-completion/completions/wlcctl-timeline"
  [ -z "$manual_files" ] || manual_files="$manual_files
$mandir/man1/wlcctl-timeline.1"
fi
if [ -d "$build/tools/wlcsim" ]; then
  tool_files="$tool_files
bin/wlcsim
$datadir/bash-completion/completions/wlcsim
${libdir#"$prefix"/}/cmake/wlcproto/wlcprotoToolsTargets.cmake
${libdir#"$prefix"/}/cmake/wlcproto/wlcprotoToolsTargets-relwithdebinfo.cmake"
  [ -z "$manual_files" ] || manual_files="$manual_files
$mandir/man1/wlcsim.1"
fi
expected=$(sed '/^$/d' <<LIST | sort
${testbed_files}
${tool_files}
${manual_files}
include/wlcproto.h
${libdir#"$prefix"/}/$library
${libdir#"$prefix"/}/$library.$major
${libdir#"$prefix"/}/$library.$version
${libdir#"$prefix"/}/cmake/wlcproto/wlcprotoConfig.cmake
${libdir#"$prefix"/}/cmake/wlcproto/wlcprotoConfigVersion.cmake
${libdir#"$prefix"/}/cmake/wlcproto/wlcprotoTargets.cmake
${libdir#"$prefix"/}/cmake/wlcproto/wlcprotoTargets-relwithdebinfo.cmake
${libdir#"$prefix"/}/pkgconfig/wlcproto.pc
LIST
)
[ "$installed" = "$expected" ] ||
  fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$installed") || true)"

# --- the example, built both ways --------------------------------------------
echo "== build the example with find_package(wlcproto)"
cmake -S examples -B "$work/example-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
grep -q "^wlcproto_DIR:PATH=$prefix/" "$work/example-cmake/CMakeCache.txt" ||
  fail "find_package found a wlcproto outside $prefix"
cmake --build "$work/example-cmake" >/dev/null

echo "== build the example with pkg-config"
# shellcheck disable=SC2046 # pkg-config's words are meant to split
cc -std=c11 -Wall -Wextra -Werror -o "$work/status-pc" examples/status.c \
  $(pkg-config --cflags --libs wlcproto)

# --- run against plain attribute files --------------------------------------
driver=$work/driver
device=$driver/wireless/device
export VENDOR_VELTRA_WLC_DEV_DIR=$device
export VENDOR_VELTRA_WLC_PSP_DIR=$driver/wireless
export VENDOR_VELTRA_BATT_PSP_DIR=$driver/battery
unset WLCPROTO_LOG_LEVEL

reset_driver() {
  rm -rf "$driver"
  mkdir -p "$device" "$driver/battery"
  echo 12345678 >"$driver/wireless/serial_number"
  echo 85 >"$device/alignment"
  for flag in wpc_ready txdone rxdone; do echo 1 >"$device/$flag"; done
  : >"$device/txdata"
  : >"$device/txlen"
  # Answer frame: type 5 with sequence 1, 3 payload bytes, CRC-8.
  printf '\x25\x03\xaa\xbb\xcc\xf7' >"$device/rxdata"
  echo 6 >"$device/rxlen"
}

expected_output="charger: serial 0x12345678 type 0x12
alignment: state 2 percentage 85 x -1 y -1
request 0x05: answer of 3 bytes: aa bb cc"

run_example() {
  local name=$1 binary=$2
  reset_driver
  local loaded
  loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$binary" | sed -n "s/.*$library.$major => \([^ ]*\).*/\1/p")
  [ "$loaded" = "$libdir/$library.$major" ] || fail "$name loads '$loaded', not the installed library"

  local output status=0
  output=$("$binary" 2>"$work/stderr") || status=$?
  [ "$status" -eq 0 ] || fail "$name exited with $status: $output $(cat "$work/stderr")"
  [ "$output" = "$expected_output" ] ||
    fail "$name printed:"$'\n'"$output"$'\n'"expected:"$'\n'"$expected_output"
  [ ! -s "$work/stderr" ] || fail "$name logged: $(cat "$work/stderr")"
  # The request went out as type 5, sequence 1, no payload, CRC-8.
  [ "$(od -An -tx1 "$device/txdata" | tr -d ' \n')" = "250038" ] ||
    fail "$name sent: $(od -An -tx1 "$device/txdata")"
  [ "$(cat "$device/txlen")" = "3" ] || fail "$name wrote txlen '$(cat "$device/txlen")'"
  echo "   $name: ok"
}

echo "== run the examples"
run_example "find_package build" "$work/example-cmake/status"
LD_LIBRARY_PATH=$libdir run_example "pkg-config build" "$work/status-pc"
# The command-line tool, when the tree built it, must find the installed
# library on its own.
if [ -x "$prefix/bin/wlcctl" ]; then
  crc=$(env -u LD_LIBRARY_PATH "$prefix/bin/wlcctl" crc 25020102) || fail "installed wlcctl does not run"
  [ "$crc" = "0x9c" ] || fail "installed wlcctl printed '$crc'"
  echo "   installed wlcctl: ok"
fi
# The manual pages are where man looks under the prefix, and the completion
# registers itself for both tools.
# shellcheck disable=SC2013 # one word per page
for page in $(sed -n 's|^.*/man[0-9]/\(.*\)\.\([0-9]\)$|\2:\1|p' <<<"$manual_files"); do
  found=$(MANPATH=$prefix/$mandir man -w "${page%%:*}" "${page#*:}" 2>/dev/null) ||
    fail "man does not find ${page#*:}(${page%%:*}) under $prefix/$mandir"
  [ "$found" = "$prefix/$mandir/man${page%%:*}/${page#*:}.${page%%:*}" ] ||
    fail "man finds ${page#*:}(${page%%:*}) at $found"
done
[ -z "$manual_files" ] || echo "   installed manual pages: ok"
for tool in wlcctl wlcctl-timeline wlcsim; do
  completion=$prefix/$datadir/bash-completion/completions/$tool
  [ -f "$completion" ] || continue
  bash -c '. "$1" && complete -p "$2"' _ "$completion" "$tool" >/dev/null ||
    fail "$completion does not complete $tool"
  echo "   installed $tool completion: ok"
done
# The test bed, as another project's tests use it: find_package with the
# testbed component, then the example's service test against the installed
# simulator.
if [ -n "$testbed_files" ]; then
  [ -x "$prefix/bin/wlcsim" ] || fail "wlcsim not installed with the test bed"
  echo "== build the test-bed example with find_package(wlcproto COMPONENTS testbed)"
  cmake -S examples/testbed -B "$work/example-testbed" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
  cmake --build "$work/example-testbed" >/dev/null
  if [ -e /dev/fuse ] || [ "${WLC_REQUIRE_SIM:-0}" = 1 ]; then
    (cd "$work/example-testbed" && env -u VENDOR_VELTRA_WLC_DEV_DIR -u VENDOR_VELTRA_WLC_PSP_DIR \
      -u VENDOR_VELTRA_BATT_PSP_DIR ctest --output-on-failure >"$work/testbed-ctest.log" 2>&1) ||
      fail "the test-bed example failed:"$'\n'"$(cat "$work/testbed-ctest.log")"
    grep -q "100% tests passed, 0 tests failed out of 2" "$work/testbed-ctest.log" ||
      fail "the test-bed example did not run both tests:"$'\n'"$(cat "$work/testbed-ctest.log")"
    echo "   test-bed example: ok"
  else
    skip_part "the test-bed example was built, not run: /dev/fuse is missing"
  fi

  # The C core, as a C program finds it through pkg-config: it links and
  # loads the installed copy and reads its tables.
  echo "== build a C program against the test bed core with pkg-config"
  printf '%s\n' '#include <stdio.h>' '#include <wlcsim/testbed_core.h>' \
    'int main(void) { printf("%s\n", wlcsim_tb_fault(0)->name); return wlcsim_tb_quirk_count() == 0; }' \
    >"$work/testbed-core.c"
  # shellcheck disable=SC2046 # pkg-config's words are meant to split
  cc -std=c99 -Wall -Wextra -Werror -pedantic -o "$work/testbed-core" "$work/testbed-core.c" \
    $(pkg-config --cflags --libs wlcsim-testbed)
  loaded=$(LD_LIBRARY_PATH=$libdir LD_TRACE_LOADED_OBJECTS=1 "$work/testbed-core" |
    sed -n "s/.*$testbed_library.0 => \([^ ]*\).*/\1/p")
  [ "$loaded" = "$libdir/$testbed_library.0" ] || fail "the C program loads '$loaded', not the installed core"
  first=$(LD_LIBRARY_PATH=$libdir "$work/testbed-core") || fail "the C program against the core failed"
  [ "$first" = "refuse" ] || fail "the installed core's first fault is '$first'"
  echo "   test bed core with pkg-config: ok"

  # The test bed's README shows examples/testbed/CMakeLists.txt as it is.
  readme_snippet=$(sed -n '/^```cmake$/,/^```$/{/^```/d;p}' libs/testbed/README.md)
  [ "$readme_snippet" = "$(cat examples/testbed/CMakeLists.txt)" ] ||
    fail "libs/testbed/README.md's CMake block differs from examples/testbed/CMakeLists.txt:"$'\n'"$(
      diff <(echo "$readme_snippet") examples/testbed/CMakeLists.txt || true)"

  # Installed by component: the test bed without the tools it needs, and an
  # unknown component, fail find_package with a message naming the component.
  echo "== find_package(wlcproto COMPONENTS ...) on partial installs"
  partial=$work/partial
  for component in Unspecified testbed; do
    cmake --install "$build" --prefix "$partial" --component "$component" >/dev/null
  done
  expect_refusal() {
    local source=$1 reason=$2 log=$work/refusal.log
    rm -rf "$work/refusal"
    if cmake -S "$source" -B "$work/refusal" -DCMAKE_PREFIX_PATH="$partial" >"$log" 2>&1; then
      fail "find_package accepted $source on $partial"
    fi
    # CMake wraps the message; compare its words.
    local words
    words=$(tr -s ' \n' '  ' <"$log")
    [[ $words == *"$reason"* ]] ||
      fail "find_package's error does not say '$reason':"$'\n'"$(cat "$log")"
  }
  expect_refusal examples/testbed \
    'component "testbed" needs component "tools" (wlcsim), which is not installed'
  mkdir -p "$work/unknown"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(unknown LANGUAGES NONE)' \
    'find_package(wlcproto REQUIRED COMPONENTS testbed tool)' >"$work/unknown/CMakeLists.txt"
  expect_refusal "$work/unknown" 'unknown component "tool" (wlcproto has: tools, testbed)'
  cmake --install "$build" --prefix "$partial" --component tools >/dev/null
  cmake -S examples/testbed -B "$work/partial-testbed" -DCMAKE_PREFIX_PATH="$partial" >/dev/null ||
    fail "find_package(wlcproto COMPONENTS testbed) failed with testbed and tools installed"
  echo "   component errors: ok"
fi
echo "== install check passed ($library.$version, SONAME $soname)"
skip_exit
