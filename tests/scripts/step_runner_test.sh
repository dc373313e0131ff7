#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The step runner (scripts/lib/steps.sh) and the skip helper
# (scripts/lib/skip.sh): runs of small steps that pass, skip with a reason
# and fail, checked by the closing table, the runner's exit status and what
# an enclosing runner makes of them; under WLC_REQUIRE_STEPS=1 a skip fails.
# Then run_ctest's counts on a hand-written ctest suite, and the README
# example's check without FUSE.
# usage: step_runner_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The steps the runs below are made of: small scripts that use skip.sh as
# the check scripts do.
cat >"$work/passes.sh" <<'SH'
#!/usr/bin/env bash
echo "passes: fine"
SH
cat >"$work/skips.sh" <<SH
#!/usr/bin/env bash
. "$source_dir/scripts/lib/skip.sh"
skip_all "no widget here"
echo "never reached"
SH
cat >"$work/skips-part.sh" <<SH
#!/usr/bin/env bash
. "$source_dir/scripts/lib/skip.sh"
skip_part "no gadget"
echo "the rest ran"
skip_part "no gizmo"
skip_exit
SH
cat >"$work/all-parts.sh" <<SH
#!/usr/bin/env bash
. "$source_dir/scripts/lib/skip.sh"
echo "every part ran"
skip_exit
SH
cat >"$work/fails.sh" <<'SH'
#!/usr/bin/env bash
exit 3
SH
cat >"$work/silent-77.sh" <<'SH'
#!/usr/bin/env bash
exit 77
SH
chmod +x "$work"/*.sh

# run_case NAME EXPECTED_STATUS EXPECTED_TABLE [VAR=VALUE...] -- STEP_LINES:
# a runner script whose steps are STEP_LINES (lines of run_step calls), run
# with the environment VAR=VALUE; its table (times blanked) and exit status
# must be the ones expected.
run_case() {
  local name=$1 want_status=$2 want_table=$3
  shift 3
  local env_args=()
  while [ "$1" != -- ]; do
    env_args+=("$1")
    shift
  done
  shift
  {
    echo "cd '$work'"
    echo ". '$source_dir/scripts/lib/steps.sh'"
    printf '%s\n' "$@"
    echo 'print_step_table'
    echo 'status=0; finish_steps runner || status=$?; exit "$status"'
  } >"$work/$name.run"
  local status=0 out
  # Each case sets what it requires; none inherits the caller's (CI sets both).
  out=$(env -u WLC_STEP_SKIPS -u WLC_REQUIRE_STEPS -u WLC_REQUIRE_SIM "${env_args[@]}" bash "$work/$name.run" 2>"$work/$name.err") ||
    status=$?
  local table
  # The last table in the output (an inner runner prints its own first).
  table=$(awk '/^step / { table = "" } { table = table $0 "\n" } END { printf "%s", table }' <<<"$out" |
    sed -n '/^step /,$p' | sed -E 's/ +[0-9]+\.[0-9]s  /  TIME  /')
  if [ "$status" -ne "$want_status" ] || [ "$table" != "$want_table" ]; then
    echo "FAIL: $name: exit $status (want $want_status)"
    diff -u <(echo "$want_table") <(echo "$table") || true
    echo "--- its output:"
    echo "$out"
    cat "$work/$name.err"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

header='step              tests passed failed skipped       time  result'

run_case all_pass 0 "$header
passes                -      -      -       -  TIME  ok
counts                3      2      0       1  TIME  ok" -- \
  'run_step passes ./passes.sh' \
  'counts() { step_tests=3 step_passed=2 step_failed=0 step_skipped=1; }' \
  'run_step counts counts'

run_case pass_skip_fail 1 "$header
passes                -      -      -       -  TIME  ok
skips                 -      -      -       -  TIME  skipped: no widget here
partly                -      -      -       -  TIME  skipped: no gadget; no gizmo
fails                 -      -      -       -  TIME  FAILED (3)
silent                -      -      -       -  TIME  FAILED (77, a skip that names no reason)" -- \
  'run_step passes ./passes.sh' \
  'run_step skips ./skips.sh' \
  'run_step partly ./skips-part.sh' \
  'run_step fails ./fails.sh' \
  'run_step silent ./silent-77.sh'

# No failure but a skip: the run as a whole skips (77).
run_case skip_only 77 "$header
passes                -      -      -       -  TIME  ok
every-part            -      -      -       -  TIME  ok
skips                 -      -      -       -  TIME  skipped: no widget here" -- \
  'run_step passes ./passes.sh' \
  'run_step every-part ./all-parts.sh' \
  'run_step skips ./skips.sh'

# A function of the runner's script names its reason the same way, and the
# scripts it runs (as run-tests.sh's run_rust runs check-rust.sh) reach the
# same file.
run_case function_skip 77 "$header
inline                -      -      -       -  TIME  skipped: done by a function
wrapped               -      -      -       -  TIME  skipped: no widget here" -- \
  'inline() { echo "done by a function" >>"$WLC_STEP_SKIPS"; return 77; }' \
  'wrapped() { local status=0; ./skips.sh >"$work_log" || status=$?; return "$status"; }' \
  "work_log='$work/wrapped.log'" \
  'run_step inline inline' \
  'run_step wrapped wrapped'

# CI: a skip is a failure.
run_case required_skip_fails 1 "$header
passes                -      -      -       -  TIME  ok
skips                 -      -      -       -  TIME  FAILED (skipped: no widget here)
partly                -      -      -       -  TIME  FAILED (skipped: no gadget; no gizmo)" \
  WLC_REQUIRE_STEPS=1 -- \
  'run_step passes ./passes.sh' \
  'run_step skips ./skips.sh' \
  'run_step partly ./skips-part.sh'

# A runner run as a step of another (run-tests.sh under .ci/run): its skips
# make the outer step skipped, with the inner steps' names.
cp "$work/skip_only.run" "$work/inner.sh"
chmod +x "$work/inner.sh"
run_case nested_skip 77 "$header
inner                 -      -      -       -  TIME  skipped: skips: no widget here" -- \
  'run_step inner ./inner.sh'
run_case nested_required_skip_fails 1 "$header
inner                 -      -      -       -  TIME  FAILED (1)" WLC_REQUIRE_STEPS=1 -- \
  'run_step inner ./inner.sh'

# Stopping at the first failure (.ci/run): a skip does not stop the run, a
# failure ends it with its status; under CI the skip is that failure.
run_case stop_on_failure 3 "" -- \
  'steps_stop_on_failure=1' \
  'run_step skips ./skips.sh' \
  'run_step fails ./fails.sh' \
  'run_step passes ./passes.sh'
run_case stop_on_required_skip 1 "" WLC_REQUIRE_STEPS=1 -- \
  'steps_stop_on_failure=1' \
  'run_step skips ./skips.sh' \
  'run_step passes ./passes.sh'
if grep -q 'passes: fine' <(bash "$work/stop_on_failure.run" 2>&1 || true); then
  echo "FAIL: stop_on_failure: a step after the failing one ran"
  failures=$((failures + 1))
fi

# run_ctest: a suite of three tests (one passes, one skips, one fails) in a
# ctest directory written by hand; the step's counts come from ctest's
# summary. A label that selects no test fails the step.
mkdir "$work/suite"
cat >"$work/suite/CTestTestfile.cmake" <<'CMAKE'
add_test(passes "true")
add_test(skips "sh" "-c" "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77 LABELS slow)
add_test(fails "false")
set_tests_properties(passes fails PROPERTIES LABELS quick)
CMAKE
run_case ctest_counts 1 "$header
all                   3      1      1       1  TIME  FAILED (8)
quick                 2      1      1       0  TIME  FAILED (8)
slow                  1      0      0       1  TIME  ok
no-label              -      -      -       -  TIME  FAILED (8)" -- \
  'test_jobs=2' \
  'run_step all run_ctest suite' \
  'run_step quick run_ctest suite -L "^quick$"' \
  'run_step slow run_ctest suite -L "^slow$"' \
  'run_step no-label run_ctest suite -L "^no-such-label$"'

# A check script of the tree as a step: the README's example without FUSE
# skips with its reason; it fails where the simulator is required, and
# under CI.
no_fuse="WLCSIM_FUSE_DEVICE=$work/no-such-fuse-device"
readme="run_step readme-example '$source_dir/scripts/check-readme-example.sh' '$work'"
run_case readme_example_without_fuse 77 "$header
readme-example        -      -      -       -  TIME  skipped: $work/no-such-fuse-device is missing: the README's example needs the simulator" \
  "$no_fuse" -- "$readme"
run_case readme_example_sim_required 1 "$header
readme-example        -      -      -       -  TIME  FAILED (1)" "$no_fuse" WLC_REQUIRE_SIM=1 -- "$readme"
run_case readme_example_under_ci 1 "$header
readme-example        -      -      -       -  TIME  FAILED (skipped: $work/no-such-fuse-device is missing: the README's example needs the simulator)" \
  "$no_fuse" WLC_REQUIRE_STEPS=1 -- "$readme"

# The helper on its own, with no runner: the reason on stdout, status 77.
status=0
out=$("$work/skips-part.sh") || status=$?
want=$'skips-part: SKIP: no gadget\nthe rest ran\nskips-part: SKIP: no gizmo'
if [ "$status" -ne 77 ] || [ "$out" != "$want" ]; then
  echo "FAIL: skip.sh alone: exit $status, output:"
  echo "$out"
  failures=$((failures + 1))
else
  echo "ok: skip.sh alone"
fi

[ "$failures" -eq 0 ]
