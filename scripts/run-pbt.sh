#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Random sessions against the model for longer than the test suite runs
# them: one property run after another, each with its own seed, until the
# minutes are up or one fails (its shortest sequence is then written to
# DIR/session-failure.txt, with the command that replays it).
# usage: scripts/run-pbt.sh --minutes N [--seed S] [--build-dir DIR]
set -u
minutes=10 seed= build=build
while [ $# -gt 0 ]; do
    case $1 in
        --minutes) minutes=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --build-dir) build=$2; shift 2 ;;
        *) echo "usage: $0 --minutes N [--seed S] [--build-dir DIR]" >&2; exit 64 ;;
    esac
done
binary=$build/tests/model/wlcproto_session_model_tests
[ -x "$binary" ] || { echo "run-pbt: $binary is not built" >&2; exit 66; }
out=$(cd "$build" && pwd)/pbt
mkdir -p "$out"
# A copy of its own, so that rebuilding the tree (or another run) during a
# long run does not stop it.
copy=$(mktemp "$out/session_model_tests.XXXXXX")
trap 'rm -f "$copy"' EXIT
cp "$binary" "$copy" && chmod +x "$copy"
binary=$copy
end=$(($(date +%s) + minutes * 60))
seed=${seed:-$(date +%s)}
runs=0
while [ "$(date +%s)" -lt "$end" ]; do
    if ! RC_PARAMS="max_success=100 seed=$seed" WLC_PBT_OUT="$out" \
        "$binary" --gtest_filter=SessionModel.RandomSessionsMatchTheModel >"$out/last.log" 2>&1; then
        cat "$out/last.log"
        echo "run-pbt: seed $seed failed after $runs passing runs; replay it with RC_PARAMS=\"seed=$seed\" or from $out/session-failure.txt" >&2
        exit 1
    fi
    runs=$((runs + 1))
    seed=$((seed + 1))
done
echo "run-pbt: $runs runs of 100 sessions passed (seeds up to $((seed - 1)))"
