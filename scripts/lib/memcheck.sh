# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash
# The verdict of a `ctest -T memcheck` run on what valgrind wrote. ctest
# fails a test only by its exit status, so an error in a process whose exit
# status nobody judges (a child a test forks and reaps without checking, a
# helper killed by its parent) counts as a "defect" and the run still
# passes. Every process valgrind watched ends its log with an "ERROR
# SUMMARY" line; any that counts an error fails the run here.
#
#   . scripts/lib/memcheck.sh
#   memcheck_errors BUILD_DIR   prints "memcheck: test #N: ERROR SUMMARY..."
#                               for each process with errors, and the logs;
#                               returns 1 when there were any, 2 when no
#                               log was found at all

memcheck_errors() {
  local dir=$1/Testing/Temporary log summary found=0 bad=0
  for log in "$dir"/MemoryChecker.*.log; do
    [ -e "$log" ] || continue
    found=1
    summary=$(grep -E '^==[0-9]+== ERROR SUMMARY: [1-9][0-9]* errors' "$log" || true)
    [ -n "$summary" ] || continue
    bad=1
    local number=${log##*/MemoryChecker.}
    number=${number%.log}
    while IFS= read -r line; do
      echo "memcheck: test #$number: ${line#==*== }"
    done <<<"$summary"
    echo "memcheck: see $log"
  done
  if [ "$found" = 0 ]; then
    echo "memcheck: no MemoryChecker log in $dir"
    return 2
  fi
  return "$bad"
}
