#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Builds the benchmarks (Release, in build-bench/) and runs them all: the
# micro-benchmarks, then the request path against the driver simulator, and
# prints the table of figures at the end. The JSON behind the table stays in
# build-bench/bench-results/.
#
#   scripts/run-bench.sh           full run (a few minutes)
#   scripts/run-bench.sh --quick   every benchmark once, briefly (CI)
#   scripts/run-bench.sh --quick --build-dir build-clang
#       the same in a tree that is configured with WLC_BUILD_BENCH=ON
#       already, as it is (CI reuses the clang tree of scripts/run-tests.sh,
#       where the benchmarks are built; its figures are not Release ones)
#
# Figures are reported, never judged: the script fails only when something
# cannot be built or a benchmark cannot run. The request benchmarks need
# /dev/fuse and strace; without /dev/fuse they are skipped (the script then
# exits 77 after the others, scripts/lib/skip.sh), unless WLC_REQUIRE_SIM=1
# is set.
set -euo pipefail

usage() {
  echo "usage: scripts/run-bench.sh [--quick] [--build-dir DIR]"
}

quick=0
reuse_dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --build-dir)
      [ $# -ge 2 ] || { usage >&2; exit 64; }
      reuse_dir=$2
      shift
      ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 64 ;;
  esac
  shift
done

cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/lib/skip.sh
. scripts/lib/skip.sh
scripts/install-deps.sh

build=${reuse_dir:-${WLC_BENCH_BUILD_DIR:-build-bench}}

with_sim=1
if [ ! -e /dev/fuse ] || [ ! -f tools/wlcsim/CMakeLists.txt ]; then
  if [ "${WLC_REQUIRE_SIM:-0}" = 1 ]; then
    echo "run-bench: the request benchmarks need /dev/fuse and the simulator" >&2
    exit 1
  fi
  with_sim=0
fi

if [ -n "$reuse_dir" ]; then
  if ! grep -qx 'WLC_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "run-bench: $build is not a build tree configured with -DWLC_BUILD_BENCH=ON" >&2
    exit 1
  fi
  echo "== build $build (as configured: $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"))"
else
  echo "== build $build (Release)"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWLC_BUILD_BENCH=ON -DWLC_BUILD_TESTS=OFF \
    -DWLC_BUILD_TOOLS="$([ $with_sim = 1 ] && echo ON || echo OFF)" >/dev/null
fi
targets=(wlc_micro_bench wlc_request_bench alloc_counter)
if [ $with_sim = 1 ]; then targets+=(wlcsim wlcctl-timeline wlc_replay_play); fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

build_path=$(cd "$build" && pwd)
results=$build_path/bench-results
bench=$build_path/bench
request=$bench/wlc_request_bench
shim=$bench/alloc_counter.so
# A run that was killed may have left its simulator mounted.
if mountpoint -q "$results/mnt" 2>/dev/null; then
  fusermount3 -u "$results/mnt"
fi
rm -rf "$results"
mkdir -p "$results"

if [ $quick = 1 ]; then
  min_time=0.01
  count=3        # measured requests per kind (each takes the 250 ms gap)
  strace_count=2
  wait_repeat=1
  capture_sizes=1000
else
  min_time=0.5
  count=40
  strace_count=10
  wait_repeat=3
  capture_sizes=1000,10000,100000
fi
wait_ms=2000

echo "== micro-benchmarks"
WLCPROTO_LOG_LEVEL=silent "$bench/wlc_micro_bench" --benchmark_min_time=$min_time \
  --benchmark_out="$results/micro.json" --benchmark_out_format=json

echo "== request path against plain files (tmpfs)"
for kind in prop bidi auth; do
  LD_PRELOAD=$shim "$request" run --plain $kind $count >"$results/$kind.plain.json"
done

mount=""
sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid"
    for _ in $(seq 50); do
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  if [ -n "$mount" ] && mountpoint -q "$mount" 2>/dev/null; then
    fusermount3 -u "$mount" || true
  fi
  sim_pid=""
}
trap stop_sim EXIT

if [ $with_sim = 1 ]; then
  echo "== request path against wlcsim"
  mount=$results/mnt
  trace=$results/trace.jsonl
  mkdir -p "$mount"
  "$build_path/tools/wlcsim/wlcsim" "$mount" --trace "$trace" --daemon --pidfile "$results/wlcsim.pid"
  sim_pid=$(cat "$results/wlcsim.pid")

  for kind in prop bidi auth; do
    echo "-- $kind"
    offset=$(stat -c %s "$trace")
    LD_PRELOAD=$shim "$request" run "$mount" $kind $count >"$results/$kind.run.json"
    "$request" trace "$trace" "$offset" >"$results/$kind.trace.json"
    strace -f -qq -o "$results/$kind.strace" "$request" run "$mount" $kind $strace_count --mark >/dev/null
    "$request" syscalls "$results/$kind.strace" >"$results/$kind.sys.json"
  done

  echo "-- wake-up (pad answering after 5 ms and 10 ms)"
  offset=$(stat -c %s "$trace")
  "$request" run "$mount" prop $count --delays 5,10 >"$results/wake.run.json"
  "$request" trace "$trace" "$offset" >"$results/wake.trace.json"
  strace -f -qq -o "$results/wake.strace" "$request" run "$mount" prop $strace_count --mark --delays 5,10 >/dev/null
  "$request" syscalls "$results/wake.strace" >"$results/wake.sys.json"

  echo "-- CPU while waiting $wait_ms ms"
  "$request" wait "$mount" $wait_ms $wait_repeat >"$results/wait.json"

  stop_sim

  echo "== captures by length: timeline and replay (requests: $capture_sizes)"
  bench/capture_scaling.py --build-dir "$build_path" --sizes "$capture_sizes" \
    --work "$results" --out "$results/capture_scaling.json"
else
  skip_part "request path against wlcsim and captures by length: no /dev/fuse or no simulator"
fi

echo
model=$(lscpu | sed -n 's/^Model name: *//p')
echo "== results (${model%%$'\n'*}, $(nproc) CPUs)"
"$request" report "$results"
skip_exit
