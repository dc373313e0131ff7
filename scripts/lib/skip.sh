# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash
# How a check script says that some or all of what it checks did not run:
# it never reads "ok" then. Exit status 77 means "skipped" (as for ctest and
# automake); the reasons go to the step runner (scripts/lib/steps.sh) through
# the file $WLC_STEP_SKIPS, one a line, and to stdout as "NAME: SKIP: REASON".
#
#   . scripts/lib/skip.sh
#   skip_part REASON   notes that a part of the check did not run, and why;
#                      the script goes on with the rest
#   skip_all REASON    the same, then exits 77 at once
#   skip_exit          at the end: exits 77 if a part was skipped, else 0

skip_name=${0##*/}
skip_name=${skip_name%.sh}
skip_count=0

skip_part() {
  echo "$skip_name: SKIP: $*"
  if [ -n "${WLC_STEP_SKIPS:-}" ]; then
    printf '%s\n' "$*" >>"$WLC_STEP_SKIPS"
  fi
  skip_count=$((skip_count + 1))
}

skip_all() {
  skip_part "$@"
  exit 77
}

skip_exit() {
  if [ "$skip_count" -ne 0 ]; then exit 77; fi
  exit 0
}
