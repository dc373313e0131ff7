#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Boots a real kernel under qemu with the reference driver (driver/) loaded
# and runs a command in it against the host's build tree.
#
# usage: scripts/run-kernel.sh [--kernel IMAGE --kernel-build DIR]
#                              [--build-dir DIR] [--timeout SECONDS]
#                              [-- COMMAND...]
#   --kernel IMAGE      the kernel to boot (default: Debian's newest
#                       installed one, /boot/vmlinuz-VERSION)
#   --kernel-build DIR  the tree the module is built against (default:
#                       /lib/modules/VERSION/build, the installed headers)
#   --build-dir DIR     the project's build tree (default: build; configured
#                       and built when missing)
#   --timeout SECONDS   the guest is stopped after this long (default 600)
#   COMMAND             run in the guest, in the top directory of the tree
#                       (default: scripts/kernel-checks.sh BUILD_DIR)
#
# The guest sees the host's root read-only over 9p and runs COMMAND chrooted
# into it, with a tmpfs on /tmp, /run and /var/tmp (the tree and BUILD_DIR
# stay seen when they lie there), and a writable share on
# BUILD_DIR/kernel-run (the results: $WLC_KERNEL_RESULTS in COMMAND). Its
# kernel log is kept in BUILD_DIR/kernel-run/console.log and dmesg.log; a
# WARNING, BUG, oops or taint in it fails the run even when COMMAND passed.
# Of the kernel's taint (/proc/sys/kernel/tainted) only bits 12 (O) and 13
# (E) are expected: loading wlc_ref sets them, as an out-of-tree module (O)
# not signed with the kernel's key (E); any other bit fails the run. Exits with COMMAND's
# status, 1 when the kernel log is not clean or the guest did not finish,
# 77 when qemu cannot run here (1 with WLC_REQUIRE_KERNEL=1), 64 on a usage
# error.
#
# KVM is used when /dev/kvm is there and a short boot check with it
# finishes (WLC_KERNEL_NO_KVM=1 skips the check); else qemu emulates the CPU
# (TCG, one thread per CPU). Where qemu cannot run, the script says so and
# exits 77 (skipped), or 1 with WLC_REQUIRE_KERNEL=1, as CI runs it.
set -euo pipefail

usage() {
  sed -n '8,19s/^# \{0,1\}//p' "$0"
}
fail() {
  echo "run-kernel: $*" >&2
  exit 1
}

kernel="" kbuild="" build_dir="" timeout_s=600
while [ $# -gt 0 ]; do
  case "$1" in
    --kernel) kernel=${2:?}; shift 2 ;;
    --kernel-build) kbuild=${2:?}; shift 2 ;;
    --build-dir) build_dir=${2:?}; shift 2 ;;
    --timeout) timeout_s=${2:?}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    *) usage >&2; exit 64 ;;
  esac
done
if [ -n "$kernel" ] && [ -z "$kbuild" ]; then
  echo "run-kernel: --kernel needs --kernel-build" >&2
  exit 64
fi

# Paths the user gave are taken from where the script was started.
[ -z "$kernel" ] || kernel=$(realpath -m -- "$kernel")
[ -z "$kbuild" ] || kbuild=$(realpath -m -- "$kbuild")
case "$build_dir" in "" | /*) ;; *) build_dir=$PWD/$build_dir ;; esac

cd "$(dirname "$0")/.."
root=$PWD
[ -n "$build_dir" ] || build_dir=$root/build
# shellcheck source=SCRIPTDIR/lib/skip.sh
. scripts/lib/skip.sh
# Where qemu cannot run: a skip that names why, or with WLC_REQUIRE_KERNEL=1
# (CI sets it) a failure.
cannot_run() {
  if [ "${WLC_REQUIRE_KERNEL:-0}" = 1 ]; then
    echo "run-kernel: FAIL: $* (WLC_REQUIRE_KERNEL=1)" >&2
    exit 1
  fi
  skip_all "$@"
}

# Debian's kernel packages are amd64's; another machine needs --kernel.
if [ -z "$kernel" ] && [ "$(dpkg --print-architecture 2>/dev/null)" != amd64 ]; then
  cannot_run "qemu cannot run the kernel checks here: Debian's amd64 kernel does not install on $(dpkg --print-architecture 2>/dev/null || uname -m) (name one with --kernel)"
fi

if [ -z "$kernel" ]; then
  scripts/install-deps.sh linux-image-amd64 linux-headers-amd64 qemu-system-x86 \
    busybox-static cpio make gcc kmod xz-utils
else
  scripts/install-deps.sh qemu-system-x86 busybox-static cpio make gcc kmod xz-utils
fi

# The kernel, its release and the tree to build the module against.
if [ -z "$kernel" ]; then
  kernel=$(find /boot -maxdepth 1 -name 'vmlinuz-*' | sort -V | tail -n 1)
  [ -n "$kernel" ] || fail "no kernel in /boot"
  release=${kernel#/boot/vmlinuz-}
  kbuild=/lib/modules/$release/build
else
  [ -d "$kbuild" ] || fail "$kbuild: no such directory"
  [ -r "$kernel" ] || fail "$kernel: cannot be read"
  # The release the image names itself (the x86 boot header's version
  # string), where /lib/modules/RELEASE has its modules; a distribution's
  # headers may give another in include/config/kernel.release.
  release=""
  if [ "$(od -An -c -j $((0x202)) -N4 "$kernel" | tr -d ' ')" = HdrS ]; then
    offset=$(od -An -tu2 -j $((0x20E)) -N2 "$kernel" | tr -d ' ')
    release=$(dd if="$kernel" bs=1 skip=$((offset + 0x200)) count=128 2>/dev/null |
      tr '\0' '\n' | sed -n '1s/ .*//p')
  fi
  if [ -z "$release" ]; then
    [ -r "$kbuild/include/config/kernel.release" ] ||
      fail "$kernel names no release, nor has $kbuild an include/config/kernel.release"
    release=$(cat "$kbuild/include/config/kernel.release")
  fi
fi
[ -r "$kernel" ] || fail "$kernel: cannot be read"
[ -d "$kbuild" ] || fail "$kbuild: no such directory"

# WLC_QEMU names another qemu binary (the tests name a missing one).
qemu=${WLC_QEMU:-qemu-system-x86_64}
if ! command -v "$qemu" >/dev/null; then
  cannot_run "qemu cannot run here: $qemu is missing"
elif ! qemu_version=$("$qemu" -version 2>&1); then
  cannot_run "qemu cannot run here: $qemu -version failed: $qemu_version"
fi

# The project's build tree (the plain build of scripts/run-tests.sh).
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" -j4 >/dev/null
build_dir=$(cd "$build_dir" && pwd)
prepare=""
if [ $# -eq 0 ]; then
  set -- scripts/kernel-checks.sh "$build_dir"
  # The kernel's KTAP parser, unpacked while the module builds.
  scripts/install-deps.sh linux-source-6.1 python3
  scripts/kernel-checks.sh --prepare "$build_dir" &
  prepare=$!
fi

work=$build_dir/kernel
results=$build_dir/kernel-run
rm -rf "$work" "$results"
mkdir -p "$work" "$results"

# KVM only when a guest boots with it: a boot with an /init that powers off
# at once must end within 3 s (it takes one with KVM, four with TCG; a KVM
# guest that hangs is stopped). It runs while the module and the initramfs
# are made.
kvm_check=""
if [ -w /dev/kvm ] && [ "${WLC_KERNEL_NO_KVM:-0}" != 1 ]; then
  check=$work/kvm-check
  mkdir -p "$check/bin"
  cp /bin/busybox "$check/bin/busybox"
  printf '#!/bin/busybox sh\necho kvm-check-booted\n/bin/busybox poweroff -f\n' >"$check/init"
  chmod +x "$check/init"
  (cd "$check" && find . | cpio -o -H newc --quiet) >"$work/kvm-check.cpio"
  timeout 3 "$qemu" -nodefaults -no-reboot -display none -m 512 \
    -accel kvm -cpu host -kernel "$kernel" -initrd "$work/kvm-check.cpio" \
    -serial stdio -append "console=ttyS0 quiet panic=-1" \
    </dev/null >"$work/kvm-check.log" 2>&1 &
  kvm_check=$!
fi

# The module, built in a copy of driver/ so that the source tree stays clean.
echo "== module: driver/ against $kbuild"
cp -r driver "$work/module"
make -s -C "$work/module" KDIR="$kbuild" >"$work/module.log" 2>&1 ||
  { cat "$work/module.log" >&2; fail "the module did not build"; }
[ -f "$work/module/wlc_ref.ko" ] || fail "the build made no wlc_ref.ko"

# The initramfs: busybox, the modules the 9p shares need (from the kernel's
# own /lib/modules, in the order they depend on each other; a module not
# found there is taken to be built in), the reference driver and /init.
initrd=$work/initrd
mkdir -p "$initrd"/{bin,dev,proc,sys,host,modules}
cp /bin/busybox "$initrd/bin/busybox"
for applet in $(/bin/busybox --list); do
  [ "$applet" = busybox ] || ln -sf busybox "$initrd/bin/$applet"
done
share_modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev
  virtio_pci netfs fscache 9pnet 9pnet_virtio 9p)
: >"$initrd/modules/order"
for module in "${share_modules[@]}"; do
  path=$(modinfo -k "$release" -n "$module" 2>/dev/null || true)
  case "$path" in
    /*.ko)
      cp "$path" "$initrd/modules/$module.ko"
      echo "$module" >>"$initrd/modules/order"
      ;;
    /*.ko.*) fail "$path: compressed modules are not handled" ;;
    *) ;;  # built in (or "(builtin)")
  esac
done
cp "$work/module/wlc_ref.ko" "$initrd/modules/wlc_ref.ko"

# The command, as a script on the results share (the chroot sees it there).
command_line=""
for word in "$@"; do
  command_line+=" $(printf '%q' "$word")"
done
printf 'cd %q || exit 1\nexec%s\n' "$root" "$command_line" >"$results/command.sh"
cat >"$initrd/init" <<EOF
#!/bin/sh
# The guest's first process: mounts, loads the modules, runs the command in
# the host's root, saves its status and the kernel log, powers off.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs dev /dev
echo "run-kernel: booted in \$(cut -d' ' -f1 /proc/uptime) s"
for m in \$(cat /modules/order); do
  insmod /modules/\$m.ko || echo "run-kernel: insmod \$m failed"
done
# The host's root does not change under the run: cached (programs start
# several times faster); the results share is not.
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 host /host

mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -t devtmpfs dev /host/dev
mount -t devpts devpts /host/dev/pts 2>/dev/null
mount -t debugfs debugfs /host/sys/kernel/debug
mkdir -p /host/dev/shm
ln -s /proc/self/fd /host/dev/fd
# The tree and the build stay seen where a tmpfs would hide them (a clone
# under /tmp): kept aside by a bind mount, put back on top.
mkdir -p /keep/tree /keep/build
mount -o bind /host$root /keep/tree
mount -o bind /host$build_dir /keep/build
for d in tmp run var/tmp dev/shm; do mount -t tmpfs -o mode=1777 tmpfs /host/\$d; done
mkdir -p /host$root /host$build_dir
mount -o bind /keep/tree /host$root
mount -o bind /keep/build /host$build_dir
mkdir -p /host$results
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results /host$results
status=1
if insmod /modules/wlc_ref.ko; then
  chroot /host /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \\
    HOME=/tmp TMPDIR=/tmp LANG=C.UTF-8 WLC_KERNEL_RESULTS=$results \\
    WLC_KERNEL_GUEST=1 ${WLC_REQUIRE_SIM:+WLC_REQUIRE_SIM=$WLC_REQUIRE_SIM} \\
    /bin/sh $results/command.sh </dev/console
  status=\$?
else
  echo "run-kernel: insmod wlc_ref failed"
fi
cat /proc/sys/kernel/tainted >/host$results/tainted
dmesg >/host$results/dmesg.log
echo \$status >/host$results/status
sync
umount /host$results
poweroff -f
EOF
chmod +x "$initrd/init"
(cd "$initrd" && find . | cpio -o -H newc --quiet) >"$work/initrd.cpio"

qemu_base=("$qemu" -nodefaults -no-reboot -display none -m 2048
  -smp 2 -kernel "$kernel" -initrd "$work/initrd.cpio")

# The outcome of the KVM boot check started above.
accel=(-accel "tcg,thread=multi" -cpu max)
if [ -n "$kvm_check" ]; then
  if wait "$kvm_check" && grep -q kvm-check-booted "$work/kvm-check.log"; then
    accel=(-accel kvm -cpu host)
  else
    echo "== KVM boot check did not finish; emulating the CPU (TCG)"
  fi
fi

if [ -n "$prepare" ]; then
  wait "$prepare" || fail "the kernel checks could not be prepared"
fi

# The guest's console, shown and kept; the boot's time (from qemu's start to
# /init's first line) is shown when /init reports.
console() {
  local line
  : >"$work/console.log"
  while IFS= read -r line; do
    printf '%s\n' "$line" | tee -a "$work/console.log"
    case "$line" in
      "run-kernel: booted in "*)
        echo "== boot took $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}') s"
        ;;
    esac
  done
}

echo "== boot $kernel ($release, ${accel[1]}) and run:$command_line"
started=$(date +%s.%N)
set +e
timeout "$timeout_s" "${qemu_base[@]}" "${accel[@]}" \
  -virtfs "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap" \
  -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap" \
  -serial stdio \
  -append "console=ttyS0 panic=-1 oops=panic loglevel=4 rdinit=/init" \
  </dev/null | console
qemu_status=${PIPESTATUS[0]}
set -e
cp "$work/console.log" "$results/console.log"
ended=$(date +%s.%N)
echo "== guest ran $(awk -v a="$started" -v b="$ended" 'BEGIN {printf "%.1f", b - a}') s"

[ "$qemu_status" -ne 124 ] || fail "the guest did not finish within $timeout_s s"
[ -f "$results/status" ] || fail "the guest ended without the command's status (see $results/console.log)"
status=$(cat "$results/status")

# The kernel log: any warning, bug, oops or unexpected taint fails the run.
# shellcheck source=SCRIPTDIR/lib/kernel-log.sh
. scripts/lib/kernel-log.sh
kernel_log_clean "$results" || exit 1
tainted=$(cat "$results/tainted")
echo "== kernel log clean (taint $tainted); command exited $status"
exit "$status"
