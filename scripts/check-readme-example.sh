#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Runs the README's C example the way the README shows it: the C block of
# "Calling it from C" saved as example.c, then the shell block after it,
# word for word, from a directory that looks like the top of a built tree
# (include/ and build/ linked in). Its output must be the text block that
# follows.
#
# usage: scripts/check-readme-example.sh [BUILD_DIR]
#   BUILD_DIR: a built tree with the tools (default build).
# Needs /dev/fuse for the simulator ($WLCSIM_FUSE_DEVICE stands in for it,
# as for wlcsim); without it the check is skipped (exit 77,
# scripts/lib/skip.sh), unless WLC_REQUIRE_SIM=1 is set.
set -euo pipefail

cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/lib/skip.sh
. scripts/lib/skip.sh
build=$(cd "${1:-build}" && pwd)
fail() {
  echo "check-readme-example: $*" >&2
  exit 1
}
fuse=${WLCSIM_FUSE_DEVICE:-/dev/fuse}
if [ ! -e "$fuse" ]; then
  [ "${WLC_REQUIRE_SIM:-0}" != 1 ] || fail "$fuse is missing"
  skip_all "$fuse is missing: the README's example needs the simulator"
fi

work=$(mktemp -d /tmp/wlcproto-readme-XXXXXX)
# The example's own mktemp -d lands in $work, so a run that fails half way
# leaves its simulator where this trap finds it.
cleanup() {
  local mount
  for mount in "$work"/tmp.*; do
    if mountpoint -q "$mount" 2>/dev/null; then fusermount3 -u "$mount" || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The n-th fenced block of LANG (```LANG ... ```) in the README's section
# "Calling it from C".
block() {
  awk -v lang="$1" -v want="$2" '
    /^## / { in_section = ($0 == "## Calling it from C") }
    !in_section { next }
    inside && /^```$/ { inside = 0; next }
    inside { if (count == want) print; next }
    $0 == "```" lang { inside = 1; count++ }
  ' README.md
}

block c 1 >"$work/example.c"
block sh 1 >"$work/run.sh"
block text 1 >"$work/expected"
for part in example.c run.sh expected; do
  [ -s "$work/$part" ] || fail "README.md: no $part block in \"Calling it from C\""
done

ln -s "$PWD/include" "$work/include"
ln -s "$build" "$work/build"
echo "== README example: build and run as printed"
status=0
(cd "$work" && env -u LD_LIBRARY_PATH -u WLCPROTO_LOG_LEVEL TMPDIR="$work" \
  bash -euo pipefail run.sh) >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || fail "the README's commands exited with $status:"$'\n'"$(cat "$work/stderr")"
if ! diff -u "$work/expected" "$work/stdout"; then
  fail "the example's output differs from the README's"
fi
[ ! -s "$work/stderr" ] || fail "the example wrote on stderr:"$'\n'"$(cat "$work/stderr")"
echo "   ok: $(cat "$work/stdout")"
