#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# The reference kernel driver in driver/: builds wlc_ref.ko against a
# kernel's build tree with W=1 and the sparse checker (C=2; any compiler or
# sparse warning fails) and runs the kernel's checkpatch.pl --strict
# --no-tree on its sources (any finding fails). Installs what is missing:
# the Debian kernel headers, the kernel source tarball that carries
# checkpatch.pl, sparse and the compiler.
#
# usage: scripts/check-driver.sh [--kernel-build DIR]
#   --kernel-build DIR: the kernel build tree or headers to build against
#   (default: the newest /usr/src/linux-headers-*-ARCH that Debian's
#   linux-headers-ARCH installed).
# The build and the extracted checkpatch stay in build-driver/.
set -euo pipefail
cd "$(dirname "$0")/.."

kdir=""
while [ $# -gt 0 ]; do
  case $1 in
    --kernel-build)
      [ $# -ge 2 ] || { echo "check-driver: --kernel-build needs a directory" >&2; exit 2; }
      kdir=$2
      shift 2
      ;;
    *) echo "usage: scripts/check-driver.sh [--kernel-build DIR]" >&2; exit 2 ;;
  esac
done

arch=$(dpkg --print-architecture)
packages=(make gcc perl xz-utils sparse linux-source-6.1)
[ -n "$kdir" ] || packages+=("linux-headers-$arch")
scripts/install-deps.sh "${packages[@]}"

if [ -z "$kdir" ]; then
  kdir=$(find /usr/src -maxdepth 1 -name "linux-headers-*-$arch" | sort -V | tail -n 1)
  [ -n "$kdir" ] || { echo "check-driver: no /usr/src/linux-headers-*-$arch after installing linux-headers-$arch" >&2; exit 1; }
fi
[ -f "$kdir/Makefile" ] || { echo "check-driver: $kdir is not a kernel build tree (no Makefile)" >&2; exit 1; }

work=build-driver
mkdir -p "$work"
status=0

# The driver's own files: sources, header and build files (not Kbuild's
# products, which a build in place leaves beside them).
mapfile -t sources < <(find driver -maxdepth 1 -type f \( -name '*.c' -o -name '*.h' -o -name Kbuild \
  -o -name Makefile \) ! -name '*.mod.c' | sort)
[ ${#sources[@]} -gt 0 ] || { echo "check-driver: no sources in driver/" >&2; exit 1; }

# --- build: a copy, so that the source folder stays clean ---------------------
rm -rf "$work/module"
mkdir -p "$work/module"
cp "${sources[@]}" "$work/module/"
if make -C "$work/module" KDIR="$(realpath "$kdir")" W=1 C=2 >"$work/build.log" 2>&1; then
  if grep -E 'warning:|error:' "$work/build.log"; then
    echo "check-driver: the build against $kdir gives compiler or sparse warnings (above; whole log: $work/build.log)" >&2
    status=1
  elif [ ! -f "$work/module/wlc_ref.ko" ]; then
    echo "check-driver: the build against $kdir gave no wlc_ref.ko ($work/build.log)" >&2
    status=1
  else
    echo "check-driver: wlc_ref.ko built against $kdir without compiler or sparse warnings"
  fi
else
  cat "$work/build.log" >&2
  echo "check-driver: the build against $kdir failed" >&2
  status=1
fi

# --- checkpatch, from the newest kernel source tarball ------------------------
tarball=$(find /usr/src -maxdepth 1 -name 'linux-source-*.tar.xz' | sort -V | tail -n 1)
[ -n "$tarball" ] || { echo "check-driver: no /usr/src/linux-source-*.tar.xz after installing linux-source-6.1" >&2; exit 1; }
top=$(basename "$tarball" .tar.xz)
checkpatch="$work/checkpatch/$top/scripts/checkpatch.pl"
if [ ! -f "$checkpatch" ] || [ "$tarball" -nt "$checkpatch" ]; then
  rm -rf "$work/checkpatch"
  mkdir -p "$work/checkpatch"
  # checkpatch.pl reads these two files beside itself.
  tar -xJf "$tarball" -C "$work/checkpatch" "$top/scripts/checkpatch.pl" "$top/scripts/spelling.txt" \
    "$top/scripts/const_structs.checkpatch"
fi
if perl "$checkpatch" --strict --no-tree --no-summary --terse --show-types -f "${sources[@]}" \
  >"$work/checkpatch.log" 2>&1; then
  echo "check-driver: checkpatch --strict finds nothing in ${#sources[@]} files (${sources[*]})"
else
  cat "$work/checkpatch.log" >&2
  echo "check-driver: checkpatch --strict has findings (above)" >&2
  status=1
fi
exit "$status"
