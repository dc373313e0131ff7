#!/usr/bin/env bash
# Runs the unit, integration and command-line suites once under valgrind
# memcheck (ctest -T memcheck): every test process, and every child it forks
# to start from a fresh module state, is checked for memory errors and for
# definite or indirect leaks. Any such error fails its test, and so the run.
#
#   scripts/run-valgrind.sh
#
# The fault matrix and the soak (label reliability-sim) are left
# to the sanitizer build: they are 128 simulator mounts, and their memory
# figures would measure valgrind itself. The driver simulator that the
# integration tests start is not run under valgrind.
# Logs: build-valgrind/Testing/Temporary/MemoryChecker.<test number>.log
set -euo pipefail

cd "$(dirname "$0")/.."
build=build-valgrind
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
cd "$build"
ctest -T memcheck -j "$jobs" -LE '^reliability-sim$' --timeout 600 --output-on-failure \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite MemoryCheckCommandOptions="${options[*]}"
