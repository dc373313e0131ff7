#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Builds the libFuzzer targets of fuzz/ with clang and runs each for a bounded
# time, all at once; fails when any target finds a crash, a leak, a hang or
# an undefined-behaviour report.
#
#   scripts/run-fuzz.sh [SECONDS]      (default 30 per target)
#
# The targets build in build-clang/, the clang configuration of the whole
# tree that scripts/run-tests.sh builds and tests (configured the same way
# here, so that after it nothing is rebuilt); only the fuzz targets are
# built.
#
# Each run starts from the committed seeds in fuzz/corpus/<target>/ and adds
# what it finds to build-clang/corpus/<target>/, which later runs reuse. A
# crashing input is kept as build-clang/artifacts/<target>-crash-<hash>;
# replay it with build-clang/fuzz/<target> FILE.
set -euo pipefail

cd "$(dirname "$0")/.."
seconds=${1:-30}
build=build-clang
# Every target fuzz/CMakeLists.txt declares (wlc_fuzz_target), so that none
# is left out of the run.
mapfile -t targets < <(sed -n 's/^wlc_fuzz_target(\([A-Za-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
[ ${#targets[@]} -gt 0 ] || {
  echo "run-fuzz: no wlc_fuzz_target in fuzz/CMakeLists.txt" >&2
  exit 1
}
scripts/install-deps.sh

echo "== configure $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWLC_BUILD_BENCH=ON -DWLC_BUILD_FUZZ=ON >/dev/null
echo "== build $build"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$build/artifacts"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  # -close_fd_mask=2: the library's log lines go nowhere, libFuzzer's own
  # report (and any sanitizer report) still shows.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" "$build/corpus/$target" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      >"$build/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log" | tail -n 1)
    echo "$target: ${runs:-?} executions in ${seconds} s, no crash"
  else
    failed=1
    echo "$target: FAILED (log: $build/$target.log)"
    tail -n 60 "$build/$target.log"
  fi
done
exit $failed
