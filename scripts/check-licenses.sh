#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Every file of the tree names its copyright and licence, as `reuse lint`
# (Debian's reuse) reads them: two SPDX lines in a comment at its top (after
# any shebang line), or, for a file that cannot carry a comment, a
# paragraph of .reuse/dep5. The reference kernel module (driver/*.c,
# driver/*.h, Kbuild, Makefile) is GPL-2.0-only, the rest Apache-2.0; their
# texts are in LICENSES/. Each file without the lines is named, with the
# lines to add. Run by scripts/check-format.sh; reads the files git knows
# (tracked, or new and not ignored), so build trees are left out.
#
# usage: scripts/check-licenses.sh
set -euo pipefail
cd "$(dirname "$0")/.."

command -v reuse >/dev/null || {
  echo "check-licenses: reuse is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}

status=0
report=$(reuse lint 2>&1) || status=$?
if [ "$status" -eq 0 ]; then
  files=$(sed -n 's/^\* Files with license information: \([0-9]*\) \/ [0-9]*$/\1/p' <<<"$report")
  echo "check-licenses: ${files:-all} files name their copyright and licence (reuse lint)"
  exit 0
fi

# The files reuse names in its lists of files without copyright or licence
# information ("* path" lines under "The following files have no ...").
mapfile -t missing < <(awk '/^The following files have no /{list=1; next} /^$/{list=0} list && /^\* /{print substr($0, 3)}' \
  <<<"$report" | sort -u)
# REUSE-IgnoreStart
for file in "${missing[@]}"; do
  case "$file" in
    driver/*.c | driver/*.h | driver/Kbuild | driver/Makefile) licence=GPL-2.0-only ;;
    *) licence=Apache-2.0 ;;
  esac
  echo "check-licenses: $file has no SPDX lines; add these two at its top (after any shebang line)," \
    "in its comment syntax (// or /* */ in C, C++, Rust and JavaScript; # in shell, Python, CMake," \
    "TOML and YAML):" >&2
  echo "    SPDX-FileCopyrightText: the libwlcproto_aidl-default authors" >&2
  echo "    SPDX-License-Identifier: $licence" >&2
  echo "  or, for a file that cannot carry a comment (data, generated files), a paragraph in .reuse/dep5" >&2
done
# REUSE-IgnoreEnd
# reuse's summary also names what else is wrong: a licence without its text
# in LICENSES/, a text nothing uses, a bad identifier, an unreadable file.
sed -n '/^# SUMMARY$/,$p' <<<"$report" >&2
echo "check-licenses: reuse lint failed (status $status); files without SPDX lines: ${#missing[@]}" >&2
exit 1
