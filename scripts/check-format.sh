#!/usr/bin/env bash
# The C and C++ files of the folders below are as clang-format 14 writes them
# with the tree's .clang-format files; each file that is not is named, with
# the first lines that differ.
#
# usage: scripts/check-format.sh [--fix]
#   --fix: rewrite the files instead of checking them.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders whose code is formatted: every folder of C and C++ code.
format_paths=(src include libs tools tests bench fuzz examples)

clang_format=$(command -v clang-format-14 || command -v clang-format) || {
  echo "check-format: clang-format is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}

mapfile -t files < <(find "${format_paths[@]}" -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)
[ ${#files[@]} -gt 0 ] || {
  echo "check-format: no C or C++ files in ${format_paths[*]}" >&2
  exit 1
}

if [ "${1:-}" = --fix ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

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
  exit 1
fi
echo "check-format: ${#files[@]} files in ${format_paths[*]} formatted"
