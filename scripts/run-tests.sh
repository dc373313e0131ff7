#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Builds the project and runs its checks, one step each (the list is at
# "the steps" below). First a plain build and its whole ctest suite; on that
# build the library's ABI is compared with its baseline, its installed copy
# and the README's C example are tried out, Android.bp is checked against
# the CMake build, the Python package is type-checked and tested on it and
# the Rust crates are linted, tested and documented on it; the reference
# kernel driver is built against the installed kernel headers and checked
# with checkpatch. Then the whole suite again in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer;
# the library's Android face (property_get, liblog, trace markers) and its
# unit tests, built against the host's AOSP libraries with the same
# sanitizers; last, the whole tree (benchmarks and fuzz targets too) built
# with clang, and its unit suite run.
#
# Every step runs even when an earlier one failed; the script ends with a
# table of the steps (tests, passed, failed, skipped, time, result) and exits
# 1 when any step failed, 77 when none failed but some skipped (the table
# names why), 0 when every step ran in full. With WLC_REQUIRE_STEPS=1 (as
# .ci/run sets it) a skipped step fails. Passing tests are not listed as they run (the full ctest
# output of each build is kept in BUILD_DIR/ctest.log, the compiler's in
# BUILD_DIR/build.log); failures, skips and ctest's own closing lines are.
#
# The simulator-based suites skip when /dev/fuse is missing; with
# WLC_REQUIRE_SIM=1 they fail instead.
set -euo pipefail

cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
# Most cases wait on the simulator's timers and the library's pacing, not on
# the CPU: three cases per CPU keep the CPUs busy (on two CPUs the plain suite
# takes a third of the time it takes with one case per CPU). WLC_TEST_JOBS
# overrides it.
test_jobs=${WLC_TEST_JOBS:-$((jobs * 3 < 32 ? jobs * 3 : 32))}
# Read only by the sanitizer build; harmless for the others.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# --- steps and their results -------------------------------------------------
# run_step NAME COMMAND... (scripts/lib/steps.sh): runs COMMAND (a program or
# a function of this script), times it and records a line for the closing
# table: ok, skipped (exit 77, with the reasons scripts/lib/skip.sh names)
# or failed. A command that runs ctest fills in the test counts through
# run_ctest DIR [CTEST_ARGS...] (steps.sh too, $test_jobs at a time); other
# steps show "-".
# shellcheck source=SCRIPTDIR/lib/steps.sh
. scripts/lib/steps.sh

# run_python DIR: the Python package's type check and tests on DIR's library
# and simulator; pytest's closing line ("1 failed, 148 passed, 2 skipped in
# 14.9s") gives the counts.
run_python() {
  local dir=$1 status=0
  scripts/check-python.sh "$dir" 2>&1 | tee "$dir/python.log" || status=$?
  local line number='' word
  line=$(grep -E '^[ =]*[0-9]+ (passed|failed|skipped|errors?)\b' "$dir/python.log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    step_passed=0 step_failed=0 step_skipped=0
    for word in $(tr -d ',=' <<<"$line"); do
      case $word in
        passed) step_passed=$number ;;
        failed | error | errors) step_failed=$((step_failed + number)) ;;
        skipped) step_skipped=$number ;;
      esac
      number=$word
    done
    step_tests=$((step_passed + step_failed + step_skipped))
  fi
  return "$status"
}

# run_rust DIR: the Rust crates against DIR's library and simulator; the
# counts are the sums of cargo's "test result: ok. 9 passed; 0 failed;
# 1 ignored; ..." lines (ignored tests count as skipped).
run_rust() {
  local dir=$1 status=0
  scripts/check-rust.sh "$dir" >"$dir/rust.log" 2>&1 || status=$?
  grep -E '^check-rust: |^error|FAILED|panicked|^failures:' "$dir/rust.log" || true
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || tail -n 40 "$dir/rust.log"
  local counts
  counts=$(sed -n 's/^test result: [A-Za-z]*\. \([0-9]*\) passed; \([0-9]*\) failed; \([0-9]*\) ignored;.*/\1 \2 \3/p' \
    "$dir/rust.log" | awk '{p += $1; f += $2; s += $3} END {if (NR) print p, f, s}')
  if [ -n "$counts" ]; then
    read -r step_passed step_failed step_skipped <<<"$counts"
    step_tests=$((step_passed + step_failed + step_skipped))
  fi
  return "$status"
}

# build_and_test DIR CMAKE_ARGS... [-- CTEST_ARGS...]: configures and builds
# DIR, then runs its tests (those CTEST_ARGS select).
build_and_test() {
  local dir=$1
  shift
  local cmake_args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    cmake_args+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}" >/dev/null || return
  # The compiler's output is shown only when the build fails.
  cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || {
    cat "$dir/build.log"
    return 1
  }
  run_ctest "$dir" "$@"
}

# --- the steps ---------------------------------------------------------------
# One line each: run_step NAME COMMAND... (a script, or build_and_test DIR
# with CMake options for another configuration).
run_step plain build_and_test build
# The tree's code style (clang-format for C and C++, flake8 for Python).
run_step format scripts/check-format.sh
# The reference kernel driver (driver/): built against the installed kernel
# headers without a compiler or sparse warning, and checkpatch --strict clean.
run_step driver scripts/check-driver.sh
run_step abi scripts/check-abi.sh build
run_step install scripts/check-install.sh build
run_step readme-example scripts/check-readme-example.sh build
run_step android-bp scripts/check-android-bp.py build
run_step python run_python build
# The Rust crates on the same library and simulator; cargo's output stays
# in build/rust-target.
run_step rust run_rust build
run_step sanitize build_and_test build-sanitize -DWLC_SANITIZE=ON
# The Android face: the same calls to properties, log and trace as on a device,
# under AddressSanitizer and UndefinedBehaviorSanitizer as well (its code is
# built nowhere else here).
run_step android build_and_test build-android -DWLC_PLATFORM_ANDROID=ON -DWLC_BUILD_TOOLS=OFF \
  -DWLC_SANITIZE=ON
# clang-tidy's bug-prone and performance checks: the library, the tools and
# their libraries on the plain build's compile commands, the library again
# as its Android face on the Android build's.
run_step tidy scripts/check-tidy.sh build build-android
# The whole tree with clang, benchmarks and fuzz targets included (the same
# configuration as scripts/run-fuzz.sh, which reuses it); the unit suite runs.
run_step clang build_and_test build-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWLC_BUILD_BENCH=ON -DWLC_BUILD_FUZZ=ON -- -L '^unit$'

# --- summary -----------------------------------------------------------------
echo
print_step_table
status=0
finish_steps run-tests || status=$?
exit "$status"
