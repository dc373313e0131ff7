#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# clang-tidy 14 with the checks of .clang-tidy (bug-prone and performance,
# every finding an error; tools/.clang-tidy narrows them for the tools) on
# the compile commands of existing builds: nothing is configured or built
# here. The library, the tools and their libraries (src, tools, libs) on
# BUILD_DIR's; the library again as its Android face on ANDROID_BUILD_DIR's
# (a tree configured with -DWLC_PLATFORM_ANDROID=ON, as run-tests.sh's
# build-android). Without ANDROID_BUILD_DIR the Android face is not read:
# the script then exits 77, skipped (scripts/lib/skip.sh), once the rest is
# clean.
#
# usage: scripts/check-tidy.sh [BUILD_DIR [ANDROID_BUILD_DIR]]
#   BUILD_DIR: a configured tree with compile_commands.json (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/lib/skip.sh
. scripts/lib/skip.sh
build=${1:-build}
android_build=${2:-}

# The folders whose sources clang-tidy reads, on BUILD_DIR's commands; and
# on ANDROID_BUILD_DIR's, the library's.
tidy_paths=(src tools libs)
android_paths=(src)

clang_tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || {
  echo "check-tidy: clang-tidy is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}
for dir in "$build" ${android_build:+"$android_build"}; do
  [ -f "$dir/compile_commands.json" ] || {
    echo "check-tidy: $dir/compile_commands.json is missing: configure $dir first" >&2
    exit 1
  }
done
if [ -n "$android_build" ] &&
  ! grep -qx 'WLC_PLATFORM_ANDROID:BOOL=ON' "$android_build/CMakeCache.txt"; then
  echo "check-tidy: $android_build is not configured with -DWLC_PLATFORM_ANDROID=ON" >&2
  exit 1
fi

# One job a line: the build whose commands it uses, then the source file.
jobs=()
mapfile -t files < <(find "${tidy_paths[@]}" -type f -name '*.cpp' | sort)
for file in "${files[@]}"; do jobs+=("$build $file"); done
android_files=()
if [ -n "$android_build" ]; then
  mapfile -t android_files < <(find "${android_paths[@]}" -type f -name '*.cpp' | sort)
  for file in "${android_files[@]}"; do jobs+=("$android_build $file"); done
fi

# One clang-tidy per job, in parallel, each into a log of its own so that
# their findings do not interleave; any finding fails.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# shellcheck disable=SC2016 # sh -c expands the command, not this shell
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 sh -c \
  '"$0" -p "$2" --quiet "$3" >"$1/$(echo "$2/$3" | tr / _).log" 2>&1 || echo "$3 ($2)" >>"$1/failed"' \
  "$clang_tidy" "$logs"
for log in "$logs"/*.log; do
  # clang-tidy's count of the warnings it did not show is left out.
  grep -v '^[0-9]* warnings\{0,1\} generated\.$' "$log" || true
done
if [ -s "$logs/failed" ]; then
  echo "check-tidy: clang-tidy found problems in: $(sort "$logs/failed" | tr '\n' ' ')" >&2
  exit 1
fi
echo "check-tidy: ${#files[@]} files in ${tidy_paths[*]} clean"
if [ -n "$android_build" ]; then
  echo "check-tidy: ${#android_files[@]} files in ${android_paths[*]} clean as the Android face"
else
  skip_part "the Android face: no ANDROID_BUILD_DIR given"
fi
skip_exit
