#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# scripts/lib/memcheck.sh on real `ctest -T memcheck` runs of a small
# project: a test whose forked child leaks and whose parent exits 0 passes
# in ctest, and the scan fails it by name; a clean test passes both; a build
# without logs is said to be one.
# usage: memcheck_verdict_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$(cd "$1" && pwd)
valgrind=$(command -v valgrind || true)
if [ -z "$valgrind" ]; then
  echo "SKIP: valgrind is missing (scripts/install-deps.sh installs it)"
  exit 77
fi
. "$source_dir/scripts/lib/memcheck.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(memcheck_verdict C)
include(CTest)
add_executable(child_leaks child_leaks.c)
target_compile_definitions(child_leaks PRIVATE LEAK=${LEAK})
add_test(NAME child_leaks COMMAND child_leaks)
CMAKE
cat >"$work/child_leaks.c" <<'C'
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* The child leaks (when LEAK) and exits 0 at once; the parent reaps it
 * without looking at its status, as a test's helper process may. */
int main(void)
{
	pid_t pid = fork();
	if (pid == 0) {
		char *block = malloc(64);
		memset(block, 1, 64);
		if (LEAK)
			block = NULL;
		free(block);
		_exit(0);
	}
	waitpid(pid, NULL, 0);
	return 0;
}
C

run() {  # run NAME LEAK: builds and runs the project under memcheck
  local build=$work/$1
  cmake -S "$work" -B "$build" -DLEAK="$2" >/dev/null &&
    cmake --build "$build" >/dev/null &&
    (cd "$build" && ctest -T memcheck --overwrite MemoryCheckCommand="$valgrind" \
      --overwrite MemoryCheckCommandOptions="--leak-check=full --errors-for-leak-kinds=definite --error-exitcode=97" \
      >ctest.out 2>&1)
}

if ! run leaky 1; then
  fail "ctest failed the leaky child's test itself; this check would judge nothing"
fi
out=$(memcheck_errors "$work/leaky")
status=$?
[ "$status" = 1 ] || fail "leaky child: status $status, not 1"
grep -qE '^memcheck: test #1: ERROR SUMMARY: 1 errors from 1 contexts' <<<"$out" ||
  fail "leaky child not named: $out"
grep -qF "memcheck: see $work/leaky/Testing/Temporary/MemoryChecker.1.log" <<<"$out" ||
  fail "leaky child's log not named: $out"

run clean 0 || fail "the clean test failed under memcheck"
out=$(memcheck_errors "$work/clean")
status=$?
[ "$status" = 0 ] || fail "clean child: status $status, output: $out"
[ -z "$out" ] || fail "clean child printed: $out"

mkdir -p "$work/none"
out=$(memcheck_errors "$work/none")
status=$?
[ "$status" = 2 ] || fail "no logs: status $status, not 2"
[ "$out" = "memcheck: no MemoryChecker log in $work/none/Testing/Temporary" ] || fail "no logs: $out"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "memcheck verdict: ok"
