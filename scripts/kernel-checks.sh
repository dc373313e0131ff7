#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The kernel checks: run by scripts/run-kernel.sh in its guest, with the
# reference driver (wlc_ref) loaded and at the library's default paths, no
# environment variable pointing anywhere else.
#
# usage: scripts/kernel-checks.sh BUILD_DIR
#        scripts/kernel-checks.sh --prepare BUILD_DIR   (on the host, before
#        the boot: unpacks the kernel's KTAP parser, kunit.py, into
#        BUILD_DIR/kunit/tools/testing/kunit)
#
#   suites       the driver-contract suite (library paths, attribute steps)
#                on the driver (WLC_TEST_DRIVER=kernel)
#   module       the module's own tests (driver/tests, pytest), none skipped
#   conformance  wlcctl conformance --active: all ok; with each quirk of the
#                driver (driver/README.md's table), exactly the test that
#                owns the rule not ok; each KTAP read by the kernel's own
#                parser (kunit_parser, what kunit.py parse runs) with the
#                same counts
#   stress       several processes sending requests and reading status at
#                once for a bounded time, then unbind, bind and rmmod with a
#                send in flight
#
# Results (KTAP, JUnit XML, logs) go to $WLC_KERNEL_RESULTS (default
# BUILD_DIR/kernel-run). Ends with "N passed, N failed"; exits 1 when a
# check failed.
set -uo pipefail

if [ "${1:-}" = --prepare ]; then
  build=${2:?usage: scripts/kernel-checks.sh --prepare BUILD_DIR}
  # kunit.py finds its own files by the path tools/testing/kunit.
  if [ ! -f "$build/kunit/tools/testing/kunit/kunit.py" ]; then
    tarball=$(find /usr/src -maxdepth 1 -name 'linux-source-*.tar.xz' | sort -V | tail -n 1)
    [ -n "$tarball" ] || { echo "kernel-checks: no linux-source tarball in /usr/src" >&2; exit 1; }
    top=$(basename "$tarball" .tar.xz)
    rm -rf "$build/kunit.tmp" && mkdir -p "$build/kunit.tmp"
    tar -xJf "$tarball" -C "$build/kunit.tmp" --wildcards "$top/tools/testing/kunit/*" &&
      mkdir -p "$build/kunit/tools/testing" &&
      mv "$build/kunit.tmp/$top/tools/testing/kunit" "$build/kunit/tools/testing/kunit" &&
      rm -rf "$build/kunit.tmp"
  fi
  exit
fi

build=${1:?usage: scripts/kernel-checks.sh BUILD_DIR}
results=${WLC_KERNEL_RESULTS:-$build/kernel-run}
controls=/sys/kernel/debug/wlc_ref
bus=/sys/bus/platform/drivers/wlc_ref
dev=/sys/class/power_supply/wireless/device
wlcctl=$build/tools/wlcctl/wlcctl
passed=0 failed=0

check() {  # check NAME COMMAND...: runs COMMAND, counts and prints its verdict
  local name=$1 started=$SECONDS
  shift
  echo "== kernel check: $name"
  # In a subshell: a check that stops on an error (an unset variable)
  # counts as failed.
  if ("$@"); then
    passed=$((passed + 1))
    echo "ok $name ($((SECONDS - started)) s)"
  else
    failed=$((failed + 1))
    echo "not ok $name ($((SECONDS - started)) s)"
  fi
}

driver_tests() {
  WLC_TEST_DRIVER=kernel "$build/tests/driver_contract/wlcproto_driver_tests" \
    --gtest_output="xml:$results/driver-contract.xml" >"$results/driver-contract.log" 2>&1
  local status=$?
  grep -E '^\[  (FAILED|PASSED) |Failure|^step ' "$results/driver-contract.log"
  return $status
}

# conformance_run NAME EXPECTED_NOT_OK: one --active run; its top-level
# "not ok" tests must be EXPECTED_NOT_OK (blank-separated, may be empty) and
# kunit.py must count its results as we do.
conformance_run() {
  local name=$1 expected=$2 ktap=$results/conformance-$1.ktap
  # A short time per test (the driver answers within 60 ms), but more than
  # the 3 s of the pad's slow answer.
  local timeout=1500
  [ "$name" != slow-answer ] || timeout=4000
  "$wlcctl" --wait-lock 0 conformance --active --timeout-ms "$timeout" >"$ktap" 2>"$results/conformance-$name.err"
  local status=$? got
  got=$(sed -n 's/^not ok [0-9]* \([^ #]*\).*/\1/p' "$ktap" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "conformance ($name): not ok: '${got}', expected '${expected}' (exit $status)"
    return 1
  fi
  if [ -z "$expected" ] && [ "$status" -ne 0 ]; then
    echo "conformance ($name): exit $status with every test ok"
    return 1
  fi
  if [ -n "$got" ]; then
    echo "conformance ($name): not ok: $got"
  else
    echo "conformance ($name): every test ok"
  fi
}

# Each quirk of the driver and the conformance tests that own the rules it
# breaks, as driver/README.md's quirk table gives them: "quirk:test test"
# ("quirk:" for one that breaks no rule).
quirk_owners=()
while IFS= read -r row; do
  quirk=$(sed -n 's/^| `quirks\/\([a-z-]*\)` |.*/\1/p' <<<"$row")
  # The test names are the words in backquotes in the row's last cell.
  owners=$(sed 's/.*| \([^|]*\) |$/\1/' <<<"$row" | { grep -o '`[a-z-]*`' || true; } | tr -d '`' | tr '\n' ' ')
  owners=${owners% }
  quirk_owners+=("$quirk:$owners")
done < <(grep '^| `quirks/' driver/README.md)

conformance_checks() {
  local ok=0 entry quirk owner
  if [ ${#quirk_owners[@]} -eq 0 ]; then
    echo "conformance: no quirk table in driver/README.md"
    return 1
  fi
  echo 1 >"$controls/clear"
  # A send takes 50 ms, as on the simulator's conformance tests: busy and
  # ccreset write while one is going out, with room on a loaded guest.
  echo 50 >"$controls/txdone_ms"
  echo 10 >"$controls/rxdone_ms"
  conformance_run plain "" || ok=1
  for entry in "${quirk_owners[@]}"; do
    quirk=${entry%%:*} owner=${entry#*:}  # owners in KTAP order
    if [ ! -e "$controls/quirks/$quirk" ]; then
      echo "conformance: the driver has no quirk $quirk"
      ok=1
      continue
    fi
    echo Y >"$controls/quirks/$quirk" || { ok=1; continue; }
    conformance_run "$quirk" "$owner" || ok=1
    echo N >"$controls/quirks/$quirk"
  done
  # Each KTAP read by the kernel's own parser: the same counts as ours.
  /usr/bin/python3 scripts/lib/ktap_counts.py --kunit "$build/kunit/tools/testing/kunit" \
    "$results"/conformance-*.ktap || ok=1
  # Every quirk the driver offers is in the table above.
  for path in "$controls"/quirks/*; do
    case " ${quirk_owners[*]} " in
      *" $(basename "$path"):"*) ;;
      *) echo "conformance: quirk $(basename "$path") is not in driver/README.md's table"; ok=1 ;;
    esac
  done
  return $ok
}

# The module's own tests (driver/tests): every one must run here, where the
# module is loaded; a skip is a failure.
module_tests() {
  local out status
  out=$(/usr/bin/python3 -m pytest -q -rs driver/tests 2>&1)
  status=$?
  printf '%s\n' "$out" >"$results/module-tests.log"
  tail -n 3 <<<"$out"
  [ "$status" -eq 0 ] || return 1
  if grep -q ' skipped' <<<"$out"; then
    echo "module tests: some skipped with the module loaded"
    return 1
  fi
}

stress() {
  local seconds=${WLC_KERNEL_STRESS_SECONDS:-8} end pids=() i
  echo 1 >"$controls/clear"
  echo 0 >"$controls/txdone_ms"
  echo 0 >"$controls/rxdone_ms"
  end=$((SECONDS + seconds))
  # Raw senders: frames and lengths from four processes at once (EBUSY and
  # answers taken by another are expected; the driver must stay sound).
  for i in 1 2 3 4; do
    (while [ $SECONDS -lt $end ]; do
       printf '\045\002\001\002\234' >"$dev/txdata"
       echo 5 >"$dev/txlen"
       cat "$dev/rxlen" "$dev/rxdata" "$dev/txdone" "$dev/rxdone" >/dev/null
       echo 1 >"$dev/ccreset"
     done) 2>/dev/null &
    pids+=($!)
  done
  # Status readers and control writers through the library.
  for i in 1 2; do
    (while [ $SECONDS -lt $end ]; do
       "$wlcctl" -q status >/dev/null
       echo "1$i:$i" >"$dev/features"
       echo 4660 >"$dev/qiid"
     done) 2>/dev/null &
    pids+=($!)
  done
  # One requester through the library (its exchanges meet the raw senders'
  # on the one channel, so its results are not judged).
  (while [ $SECONDS -lt $end ]; do "$wlcctl" -q prop 5 0102 >/dev/null; done) 2>/dev/null &
  pids+=($!)
  wait "${pids[@]}"
  # Unbind and bind with a send in flight, then rmmod with one in flight.
  echo 5 >"$controls/txdone_ms"
  echo 2000 >"$controls/rxdone_ms"
  printf '\045\002\001\002\234' >"$dev/txdata" && echo 5 >"$dev/txlen" || return 1
  echo wlc_ref >"$bus/unbind" || return 1
  echo wlc_ref >"$bus/bind" || return 1
  [ "$(cat "$dev/txdone")" = 0 ] || { echo "stress: txdone not 0 after a bind"; return 1; }
  printf '\045\002\001\002\234' >"$dev/txdata" && echo 5 >"$dev/txlen" || return 1
  rmmod wlc_ref || { echo "stress: rmmod failed"; return 1; }
  [ ! -e "$dev" ] || { echo "stress: $dev still there after rmmod"; return 1; }
  echo "stress: $seconds s of 7 processes, unbind, bind, rmmod with a send in flight"
}

mkdir -p "$results"
if [ ! -d "$controls" ] || [ ! -d "$dev" ]; then
  echo "kernel-checks: the reference driver is not loaded ($controls, $dev)" >&2
  exit 1
fi
check suites driver_tests
check module module_tests
check conformance conformance_checks
check stress stress
echo "kernel checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
