#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# One-command demo: installs what is missing (Debian), builds the library,
# the driver simulator and wlcctl, mounts the simulator on a temporary
# directory, runs a short wlcctl session that shows every command family,
# prints the driver exchange from the simulator's trace as a timeline,
# writes the whole session as an HTML timeline (BUILD_DIR/demo-timeline.html,
# kept after the demo) and unmounts (also when something fails).
#
# Usage: scripts/demo.sh [BUILD_DIR]      (default: build)
#
# Without /dev/fuse the simulator cannot run: the demo then stops after the
# build with a message and exit 77 (skipped, scripts/lib/skip.sh), or exit 1
# when WLC_REQUIRE_SIM=1.
set -euo pipefail

cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/lib/skip.sh
. scripts/lib/skip.sh
build=${1:-build}
started=$(date +%s.%N)

# Colours only on a terminal.
bold="" cyan="" yellow="" plain=""
if [ -t 1 ]; then
  bold=$'\033[1m' cyan=$'\033[36m' yellow=$'\033[33m' plain=$'\033[0m'
fi
section() { printf '\n%s== %s%s\n' "$bold" "$*" "$plain"; }

# ---------------------------------------------------------------- packages
# Only what the demo builds; the test suites need more (scripts/run-tests.sh).
scripts/install-deps.sh cmake g++ make pkg-config libgtest-dev libfuse3-dev fuse3 libcli11-dev \
  nlohmann-json3-dev

# ------------------------------------------------------------------- build
section "building in $build (library, wlcsim, wlcctl)"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target wlcproto wlcsim wlcctl wlcctl-timeline >/dev/null
wlcsim_bin=$build/tools/wlcsim/wlcsim
wlcctl_bin=$build/tools/wlcctl/wlcctl
timeline_bin=$build/tools/wlcctl-timeline/wlcctl-timeline

if [ ! -e /dev/fuse ]; then
  echo "/dev/fuse is missing, so the simulated driver cannot be mounted here"
  echo "(load the fuse module, or run a container with --device /dev/fuse)."
  if [ "${WLC_REQUIRE_SIM:-}" = 1 ]; then exit 1; fi
  skip_all "/dev/fuse is missing: the demo stopped after the build"
fi

# --------------------------------------------------------------- simulator
work=$(mktemp -d /tmp/wlc-demo-XXXXXX)
mnt=$work/mnt
trace=$work/trace.jsonl
mkdir "$mnt"
main_pid=$BASHPID
cleanup() {
  # A subshell (command substitution) may run a trap inherited while it was
  # pending; only the script itself tears down.
  if [ "$BASHPID" != "$main_pid" ]; then return 0; fi
  if [ -n "${watcher:-}" ]; then kill "$watcher" 2>/dev/null || true; fi
  if mountpoint -q "$mnt" 2>/dev/null; then
    fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
  fi
  local pid
  pid=$(cat "$work/wlcsim.pid" 2>/dev/null || true)
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
on_signal() {
  if [ "$BASHPID" != "$main_pid" ]; then
    kill -s "$1" "$main_pid"
    exit 1
  fi
  exit "$2"
}
trap cleanup EXIT
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM

"$wlcsim_bin" "$mnt" --daemon --pidfile "$work/wlcsim.pid" --trace "$trace"
ctl() { echo "$*" >"$mnt/control/ctl"; }

# Each step records where it starts in the trace, for the timeline.
marks=()
titles=()
mark() {
  marks+=("$(wc -l <"$trace")")
  titles+=("$*")
}

# Shows and runs one wlcctl command; a failure shows its exit code and the
# demo goes on (several steps fail on purpose).
wlcctl() {
  printf '%s$ wlcctl %s%s\n' "$cyan" "$*" "$plain"
  local status=0
  "$wlcctl_bin" --dev-dir "$mnt/wireless/device" --psp-dir "$mnt/wireless" \
    --batt-dir "$mnt/battery" "$@" || status=$?
  if [ "$status" -ne 0 ]; then printf '(exit %d)\n' "$status"; fi
}
control() {
  printf '%s# simulator: %s%s\n' "$yellow" "$*" "$plain"
  ctl "$*"
}

section "simulated driver mounted at $mnt"

section "status"
mark "status" --all
wlcctl status
wlcctl --json info

section "alignment changes (watch every 50 ms, stop after 4 readings)"
mark "alignment watch" --all
printf '%s$ wlcctl alignment --watch 0.05 --count 4%s\n' "$cyan" "$plain"
# A watch that missed a change would run on: timeout's SIGTERM ends it
# cleanly after 5 s.
timeout -s TERM 5 "$wlcctl_bin" --dev-dir "$mnt/wireless/device" --psp-dir "$mnt/wireless" \
  --batt-dir "$mnt/battery" alignment --watch 0.05 --count 4 &
watcher=$!
sleep 0.2
for text in M2C "(12,-5)" 75; do
  control set alignment "$text"
  sleep 0.2
done
wait "$watcher"

section "features and controls"
mark "features and controls" --all
wlcctl feature set 0x10 1
wlcctl feature get 0x10
wlcctl --json feature get 0x11
wlcctl qiid 4660
wlcctl fwupdate 1 2 3 4 5 6 100 -2

section "proprietary request with a TLV answer"
mark "proprietary request"
control reply 5 0102aabb0501cc
wlcctl prop 5 0102 --tlv
wlcctl --json prop 5 0102
mark "bidirectional request"
wlcctl bidi 3 a1b2

section "authentication exchange"
mark "authentication"
wlcctl auth start
control auth_reply 3003a1b2c3
wlcctl auth send 25 0102 --tlv

section "injected fault: the pad never answers, the library resets the channel"
mark "fault and channel reset"
control fault rxdone_never
wlcctl prop 3 01 --timeout 200
echo "simulator counters: $(sed -n 's/.*"counters":\({[^}]*}\).*/\1/p' "$mnt/control/state")"
control clear
mark "after the reset"
wlcctl prop 3 01

section "bad input is refused before anything is sent"
wlcctl prop 5 abc
wlcctl auth send 24 01

section "offline helpers"
wlcctl crc 25020102
wlcctl tlv 0102aabb0501cc

# ---------------------------------------------------------------- timeline
section "driver exchange, from the simulator's trace (ms from the start of each step)"
marks+=("$(wc -l <"$trace")")
for i in "${!titles[@]}"; do
  title=${titles[$i]}
  flag=""
  if [[ $title == *" --all" ]]; then
    title=${title% --all}
    flag="--all"
  fi
  from=$((marks[i] + 1))
  to=${marks[i + 1]}
  if [ "$to" -lt "$from" ]; then continue; fi
  lines=$(sed -n "${from},${to}p" "$trace" | "$timeline_bin" $flag)
  if [ -n "$lines" ]; then
    printf '\n%s-- %s%s\n%s\n' "$bold" "$title" "$plain" "$lines"
  fi
done

# The whole session as one HTML page; it stays when the demo cleans up.
page=$(cd "$build" && pwd)/demo-timeline.html
timeline_abs=$(cd "$(dirname "$timeline_bin")" && pwd)/$(basename "$timeline_bin")
(cd "$work" && "$timeline_abs" --html trace.jsonl) >"$page"

elapsed=$(echo "$(date +%s.%N) $started" | awk '{printf "%.1f", $1 - $2}')
section "done in ${elapsed} s; unmounting"
echo "HTML timeline of this session (opens offline in a browser): $page"
