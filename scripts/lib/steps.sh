# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash
# The step runner of scripts/run-tests.sh and .ci/run: each step is one
# command, run, timed and recorded for a closing table.
#
#   . scripts/lib/steps.sh
#   run_step NAME COMMAND...   runs COMMAND (a program or a function of the
#                              sourcing script) and records its result
#   print_step_table           the table of steps: tests, passed, failed,
#                              skipped, time (tenths of a second), result
#   print_step_times           the time of each step in whole seconds, and
#                              the total since the runner was sourced
#   finish_steps               the exit status of the whole run (below)
#   run_ctest DIR [ARGS...]    a step's command: DIR's ctest suite (or what
#                              ARGS select) with its counts for the table
#
# A step has one of three results:
#   ok                 COMMAND exited 0: everything it checks was checked;
#   skipped: REASON    COMMAND exited 77 after naming why some or all of its
#                      checks did not run (scripts/lib/skip.sh: each reason
#                      is a line of the file $WLC_STEP_SKIPS, which the
#                      runner makes for each step);
#   FAILED (STATUS)    any other status, and a 77 that names no reason.
# With WLC_REQUIRE_STEPS=1 (CI sets it: every step it runs is meant to run
# in full) a skipped step fails instead: "FAILED (skipped: REASON)".
#
# A step that runs tests fills in step_tests, step_passed, step_failed and
# step_skipped while it runs; other steps show "-". With steps_stop_on_failure
# set to 1, the first failing step ends the script with its status (an EXIT
# trap can still print the table); otherwise every step runs, failed_steps
# counts those that failed and skipped_steps those that skipped.

steps_stop_on_failure=${steps_stop_on_failure:-0}
failed_steps=0
skipped_steps=0
step_tests=- step_passed=- step_failed=- step_skipped=-
steps_started_ns=$(date +%s%N)
# The reasons file of the runner that runs this script as one of its steps
# (none when it runs on its own): finish_steps passes the skips on to it.
steps_outer_skips=${WLC_STEP_SKIPS:-}
# "NAME: REASON" of each skipped step, for finish_steps.
steps_skip_reasons=()
# One record per step: name, tests, passed, failed, skipped, tenths of a
# second, result; tab-separated.
step_records=()

run_step() {
  local name=$1
  shift
  step_tests=- step_passed=- step_failed=- step_skipped=-
  echo "== $name: $*"
  local start status=0 skips reason=''
  skips=$(mktemp "${TMPDIR:-/tmp}/wlc-step-skips-XXXXXX")
  start=$(date +%s%N)
  WLC_STEP_SKIPS=$skips "$@" || status=$?
  local tenths=$((($(date +%s%N) - start) / 100000000))
  if [ "$status" -eq 77 ]; then
    # Tabs would break the record; several reasons are joined by "; ".
    reason=$(tr '\t' ' ' <"$skips" | awk 'NF { printf "%s%s", sep, $0; sep = "; " }')
  fi
  rm -f "$skips"
  local result=ok
  if [ "$status" -eq 77 ] && [ -n "$reason" ]; then
    if [ "${WLC_REQUIRE_STEPS:-0}" = 1 ]; then
      result="FAILED (skipped: $reason)"
      status=1
    else
      result="skipped: $reason"
      skipped_steps=$((skipped_steps + 1))
      steps_skip_reasons+=("$name: $reason")
      status=0
    fi
    echo "== $name: $result"
  elif [ "$status" -eq 77 ]; then
    result="FAILED (77, a skip that names no reason)"
  elif [ "$status" -ne 0 ]; then
    result="FAILED ($status)"
  fi
  [ "$status" -eq 0 ] || failed_steps=$((failed_steps + 1))
  step_records+=("$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s' "$name" "$step_tests" "$step_passed" \
    "$step_failed" "$step_skipped" "$tenths" "$result")")
  if [ "$status" -ne 0 ] && [ "$steps_stop_on_failure" = 1 ]; then
    exit "$status"
  fi
  return 0
}

# run_ctest DIR [CTEST_ARGS...]: runs DIR's tests (or those CTEST_ARGS
# select), $test_jobs at a time (default: one per CPU); a selection that
# matches no test fails. Lines of passing tests go only to DIR/ctest.log;
# everything else (failures with their output, skips, ctest's summary) is
# shown as well. Fills in the step's counts from ctest's summary.
run_ctest() {
  local dir=$1 status=0
  shift
  (cd "$dir" && ctest -j "${test_jobs:-$(nproc)}" --no-tests=error --output-on-failure --timeout 300 "$@") \
    >"$dir/ctest.log" 2>&1 || status=$?
  grep -Ev '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$dir/ctest.log" || true
  # "100% tests passed, 0 tests failed out of 384"; skipped tests count as
  # passed there and are listed under "did not run" with "(Skipped)".
  local totals
  totals=$(sed -n 's/.* tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$dir/ctest.log")
  if [ -n "$totals" ]; then
    step_failed=${totals% *}
    step_tests=${totals#* }
    step_skipped=$(grep -c '(Skipped)$' "$dir/ctest.log" || true)
    step_passed=$((step_tests - step_failed - step_skipped))
  fi
  return "$status"
}

print_step_table() {
  local record name tests passed failed skipped tenths result
  printf '%-16s %6s %6s %6s %7s %10s  %s\n' step tests passed failed skipped time result
  for record in "${step_records[@]}"; do
    IFS=$'\t' read -r name tests passed failed skipped tenths result <<<"$record"
    printf '%-16s %6s %6s %6s %7s %7d.%ds  %s\n' "$name" "$tests" "$passed" "$failed" "$skipped" \
      $((tenths / 10)) $((tenths % 10)) "$result"
  done
}

print_step_times() {
  local record name tests passed failed skipped tenths result line
  for record in "${step_records[@]}"; do
    IFS=$'\t' read -r name tests passed failed skipped tenths result <<<"$record"
    line=$(printf '%-10s %6d s' "$name" $((tenths / 10)))
    [ "$result" = ok ] || line+="  $result"
    printf '%s\n' "$line"
  done
  printf '%-10s %6d s\n' total $((($(date +%s%N) - steps_started_ns) / 1000000000))
}

# finish_steps PROGRAM: the status the whole run ends with. 1 when a step
# failed; 77 when none failed and some skipped, after naming each skipped
# step to the runner that runs this one (if any), so that it shows this run
# as skipped in turn; 0 otherwise.
finish_steps() {
  local program=$1
  if [ "$failed_steps" -ne 0 ]; then
    echo "$program: $failed_steps step(s) failed" >&2
    return 1
  fi
  if [ "$skipped_steps" -ne 0 ]; then
    echo "$program: $skipped_steps step(s) skipped" >&2
    if [ -n "$steps_outer_skips" ]; then
      printf '%s\n' "${steps_skip_reasons[@]}" >>"$steps_outer_skips"
    fi
    return 77
  fi
  return 0
}
