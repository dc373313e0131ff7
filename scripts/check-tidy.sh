#!/usr/bin/env bash
# clang-tidy 14 on the library's sources, with the checks of .clang-tidy
# (bug-prone and performance, every finding an error), on the compile
# commands of an existing build: nothing is configured or built here.
#
# usage: scripts/check-tidy.sh [BUILD_DIR]
#   BUILD_DIR: a configured tree with compile_commands.json (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

# The folders whose sources clang-tidy reads.
tidy_paths=(src)

clang_tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || {
  echo "check-tidy: clang-tidy is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}
[ -f "$build/compile_commands.json" ] || {
  echo "check-tidy: $build/compile_commands.json is missing: configure $build first" >&2
  exit 1
}

mapfile -t files < <(find "${tidy_paths[@]}" -type f -name '*.cpp' | sort)
# One clang-tidy per source file, in parallel, each into a log of its own so
# that their findings do not interleave; any finding fails.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# shellcheck disable=SC2016 # sh -c expands the command, not this shell
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  '"$0" -p "$1" --quiet "$2" >"$3/$(echo "$2" | tr / _).log" 2>&1 || echo "$2" >>"$3/failed"' \
  "$clang_tidy" "$build" {} "$logs"
for log in "$logs"/*.log; do
  # clang-tidy's count of the warnings it did not show is left out.
  grep -v '^[0-9]* warnings\{0,1\} generated\.$' "$log" || true
done
if [ -s "$logs/failed" ]; then
  echo "check-tidy: clang-tidy found problems in: $(sort "$logs/failed" | tr '\n' ' ')" >&2
  exit 1
fi
echo "check-tidy: ${#files[@]} files in ${tidy_paths[*]} clean"
