#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Runs the unit, integration and command-line suites once under valgrind
# memcheck (ctest -T memcheck): every test process, and every child it forks
# to start from a fresh module state, is checked for memory errors and for
# definite or indirect leaks. Any such error fails the run: its test, when
# the process was the test itself, and the scan of every process's log
# afterwards (scripts/lib/memcheck.sh), when it was a child whose exit
# status no test judged.
#
#   scripts/run-valgrind.sh [BUILD_DIR]
#
# BUILD_DIR (default build-valgrind) is configured as a plain build; CI
# passes the plain build that scripts/run-tests.sh has just made, so
# nothing is built twice.
#
# The fault matrix and the soak (label reliability-sim) run in the plain
# and sanitizer builds only: they are 128 simulator mounts, and the soak's
# memory figures would measure valgrind itself. The driver simulator that the
# integration tests start is not run under valgrind. The random sessions
# against the model (label model) run in the plain build and, fewer, under
# the sanitizers: their pad behaviours are timed, and valgrind's slowness
# would stretch them for nothing. The browser test (label
# browser) is left out: memcheck would watch its Python, not our code, and
# so are the shell-script checks (label script: manual pages, completion),
# which would only watch bash. So are the suites that run wlcctl and
# wlcctl-timeline as child processes (label cli): memcheck does not follow
# children, and would watch only their harness, for a third of the run.
# Logs: BUILD_DIR/Testing/Temporary/MemoryChecker.<test number>.log
set -euo pipefail

cd "$(dirname "$0")/.."
. scripts/lib/memcheck.sh
build=${1:-build-valgrind}
jobs=$(nproc)

echo "== configure $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWLC_SANITIZE=OFF >/dev/null
echo "== build $build"
cmake --build "$build" -j "$jobs"

options=(
  --leak-check=full
  --show-leak-kinds=definite,indirect
  --errors-for-leak-kinds=definite,indirect
  --error-exitcode=97
  --num-callers=40
)
echo "== memcheck $build"
rm -f "$build"/Testing/Temporary/MemoryChecker.*.log
(cd "$build" && ctest -T memcheck -j "$jobs" --no-tests=error -LE '^(reliability-sim|model|browser|script|cli)$' \
  --timeout 600 --output-on-failure \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite MemoryCheckCommandOptions="${options[*]}")
memcheck_errors "$build"
