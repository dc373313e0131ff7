#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The C and C++ files of the folders below are as clang-format 14 writes them
# with the tree's .clang-format files; each file that is not is named, with
# the first lines that differ. The Python files pass flake8 with the style
# in setup.cfg; each finding is named with its file and line. No shell
# script pipes into an early-exiting reader under pipefail
# (scripts/check-pipelines.py). Every file names its copyright and licence
# in SPDX lines, or in .reuse/dep5 (scripts/check-licenses.sh, `reuse lint`).
#
# usage: scripts/check-format.sh [--fix]
#   --fix: rewrite the C and C++ files instead of checking them (flake8's
#   findings are mended by hand).
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders whose code is formatted: every folder of C and C++ code, and
# every folder of Python code.
format_paths=(src include libs tools tests bench fuzz examples)
python_paths=(python tests scripts bench fuzz driver)

clang_format=$(command -v clang-format-14 || command -v clang-format) || {
  echo "check-format: clang-format is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}
command -v flake8 >/dev/null || {
  echo "check-format: flake8 is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}

mapfile -t files < <(find "${format_paths[@]}" -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)
# Not build trees, nor the copies pip leaves in python/build (setup.cfg
# excludes the same).
mapfile -t python_files < <(find "${python_paths[@]}" \( -name build -o -name 'build-*' -o -name '*.egg-info' \) \
  -prune -o -type f -name '*.py' -print | sort)
[ ${#files[@]} -gt 0 ] && [ ${#python_files[@]} -gt 0 ] || {
  echo "check-format: no C or C++ files in ${format_paths[*]} or no Python files in ${python_paths[*]}" >&2
  exit 1
}

status=0
if [ "${1:-}" = --fix ]; then
  "$clang_format" -i "${files[@]}"
else
  unformatted=0
  for file in "${files[@]}"; do
    if ! "$clang_format" "$file" | cmp -s - "$file"; then
      echo "check-format: $file is not formatted (scripts/check-format.sh --fix):" >&2
      "$clang_format" "$file" | diff -u "$file" - | sed -n '3,12p' >&2 || true
      unformatted=$((unformatted + 1))
    fi
  done
  if [ "$unformatted" -ne 0 ]; then
    echo "check-format: $unformatted of ${#files[@]} files not formatted" >&2
    status=1
  else
    echo "check-format: ${#files[@]} files in ${format_paths[*]} formatted"
  fi
fi

if flake8 "${python_files[@]}"; then
  echo "check-format: ${#python_files[@]} Python files in ${python_paths[*]} pass flake8"
else
  echo "check-format: Python files above do not pass flake8 (style in setup.cfg)" >&2
  status=1
fi
scripts/check-pipelines.py || status=1
scripts/check-licenses.sh || status=1
exit "$status"
