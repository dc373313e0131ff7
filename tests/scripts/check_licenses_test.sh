#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# scripts/check-licenses.sh on a small git tree made of the tree's LICENSES/
# and .reuse/dep5: a clean tree passes; a new file without SPDX lines is
# named with the lines to add (GPL-2.0-only in the kernel module's folder);
# files that dep5 covers or git ignores are not named; a licence without its
# text fails with reuse's summary.
# usage: check_licenses_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$(cd "$1" && pwd)
if ! command -v reuse >/dev/null; then
  echo "SKIP: reuse is missing (scripts/install-deps.sh installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/src" "$tree/tools" "$tree/driver" "$tree/docs" "$tree/build"
cp "$source_dir/scripts/check-licenses.sh" "$tree/scripts/"
cp -r "$source_dir/LICENSES" "$source_dir/.reuse" "$tree/"
# REUSE-IgnoreStart
printf '// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors\n// SPDX-License-Identifier: Apache-2.0\n' \
  >"$tree/src/good.cpp"
printf '// SPDX-License-Identifier: GPL-2.0-only\n/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */\n' \
  >"$tree/driver/module.c"
# REUSE-IgnoreEnd
echo "# A page: .reuse/dep5 covers Markdown." >"$tree/docs/page.md"
echo "int ignored;" >"$tree/build/ignored.cpp"
{
  # REUSE-IgnoreStart
  echo "# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors"
  echo "# SPDX-License-Identifier: Apache-2.0"
  # REUSE-IgnoreEnd
  echo "/build/"
} >"$tree/.gitignore"
git -C "$tree" init -q

# run NAME WANTED_STATUS WANTED_OUTPUT: the script's status and its whole
# output (stdout and stderr).
run() {
  local name=$1 wanted_status=$2 wanted=$3 out status
  out=$("$tree/scripts/check-licenses.sh" 2>&1)
  status=$?
  if [ "$status" -ne "$wanted_status" ] || [ "$out" != "$wanted" ]; then
    echo "FAIL: $name: status $status (wanted $wanted_status), output:"
    diff -u <(echo "$wanted") <(echo "$out")
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

# The script itself and the five files above; build/ is ignored.
run "a tree whose files all name their licence" 0 \
  "check-licenses: 5 files name their copyright and licence (reuse lint)"

echo "int tool;" >"$tree/tools/new_tool.cpp"
echo "int part;" >"$tree/driver/new_part.c"
summary=$(cd "$tree" && reuse lint 2>&1 | sed -n '/^# SUMMARY$/,$p')
# REUSE-IgnoreStart
run "new files without SPDX lines" 1 "check-licenses: driver/new_part.c has no SPDX lines; add these two at its top\
 (after any shebang line), in its comment syntax (// or /* */ in C, C++, Rust and JavaScript; # in shell,\
 Python, CMake, TOML and YAML):
    SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
    SPDX-License-Identifier: GPL-2.0-only
  or, for a file that cannot carry a comment (data, generated files), a paragraph in .reuse/dep5
check-licenses: tools/new_tool.cpp has no SPDX lines; add these two at its top (after any shebang line),\
 in its comment syntax (// or /* */ in C, C++, Rust and JavaScript; # in shell, Python, CMake, TOML and YAML):
    SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
    SPDX-License-Identifier: Apache-2.0
  or, for a file that cannot carry a comment (data, generated files), a paragraph in .reuse/dep5
$summary
check-licenses: reuse lint failed (status 1); files without SPDX lines: 2"
rm "$tree/tools/new_tool.cpp" "$tree/driver/new_part.c"

printf '// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors\n// SPDX-License-Identifier: MIT\n' \
  >"$tree/src/other.cpp"
# REUSE-IgnoreEnd
out=$("$tree/scripts/check-licenses.sh" 2>&1)
status=$?
if [ "$status" -ne 1 ] || ! grep -qxF "* Missing licenses: MIT" <<<"$out" ||
  ! grep -qxF "check-licenses: reuse lint failed (status 1); files without SPDX lines: 0" <<<"$out"; then
  echo "FAIL: a licence without its text: status $status, output: $out"
  failures=$((failures + 1))
else
  echo "ok: a licence without its text"
fi
[ "$failures" -eq 0 ]
