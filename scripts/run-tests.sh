#!/usr/bin/env bash
# Builds the project and runs every test suite twice: a plain build, then a
# build with AddressSanitizer and UndefinedBehaviorSanitizer. After the plain
# build the library's ABI is compared with its baseline, its installed copy
# is tried out and Android.bp is checked against the CMake build; last, the
# library and its unit tests are built against the host's liblog and run.
#
# The simulator-based suites skip when /dev/fuse is missing; with
# WLC_REQUIRE_SIM=1 they fail instead.
set -euo pipefail

cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  echo "== configure $dir $*"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  echo "== build $dir"
  cmake --build "$dir" -j "$jobs"
  echo "== test $dir"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300)
}

run_suite build
scripts/check-abi.sh build
scripts/check-install.sh build
scripts/check-android-bp.py build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-sanitize -DWLC_SANITIZE=ON
# Logging through the host's liblog, the same calls as on Android.
run_suite build-liblog -DWLC_USE_LIBLOG=ON -DWLC_BUILD_TOOLS=OFF
