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
#
# A step that runs tests fills in step_tests, step_passed, step_failed and
# step_skipped while it runs; other steps show "-". With steps_stop_on_failure
# set to 1, the first failing step ends the script with its status (an EXIT
# trap can still print the table); otherwise every step runs and
# failed_steps counts those that failed.

steps_stop_on_failure=${steps_stop_on_failure:-0}
failed_steps=0
step_tests=- step_passed=- step_failed=- step_skipped=-
steps_started_ns=$(date +%s%N)
# One record per step: name, tests, passed, failed, skipped, tenths of a
# second, result; tab-separated.
step_records=()

run_step() {
  local name=$1
  shift
  step_tests=- step_passed=- step_failed=- step_skipped=-
  echo "== $name: $*"
  local start status=0
  start=$(date +%s%N)
  "$@" || status=$?
  local tenths=$((($(date +%s%N) - start) / 100000000))
  local result=ok
  if [ "$status" -ne 0 ]; then
    result="FAILED ($status)"
    failed_steps=$((failed_steps + 1))
  fi
  step_records+=("$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s' "$name" "$step_tests" "$step_passed" \
    "$step_failed" "$step_skipped" "$tenths" "$result")")
  if [ "$status" -ne 0 ] && [ "$steps_stop_on_failure" = 1 ]; then
    exit "$status"
  fi
  return 0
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
