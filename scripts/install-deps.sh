#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Installs the Debian packages that building and testing need, when any is
# missing. Needs root (or sudo) only when something must be installed.
#
# usage: scripts/install-deps.sh [PACKAGE...]
#   PACKAGE: install just these (when missing) instead of the full list.
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev librapidcheck-dev
  libfuse3-dev fuse3
  libcli11-dev nlohmann-json3-dev libexpat1-dev
  strace tmux
  abigail-tools android-liblog-dev android-libcutils-dev blueprint-tools
  pandoc man-db groff-base
  # `reuse lint`: every file's SPDX lines (scripts/check-licenses.sh).
  reuse
  # The kernel's KTAP parser (tools/testing/kunit/kunit.py) reads what
  # `wlcctl conformance` writes; the tests take it from the source tarball.
  linux-source-6.1 xz-utils
  libbenchmark-dev time
  clang libclang-rt-14-dev valgrind clang-format clang-tidy
  python3 python3-venv python3-setuptools python3-pytest mypy flake8
  chromium
  # The Rust crates in rust/: bindgen needs libclang; crates are read
  # offline from Debian's registry (/usr/share/cargo/registry).
  libclang-dev
  librust-bindgen-dev librust-pkg-config-dev librust-thiserror-dev
  librust-libc-dev librust-serde-json-dev librust-tempfile-dev
  # The reference driver and the kernel checks (scripts/check-driver.sh,
  # scripts/run-kernel.sh): qemu and a busybox initramfs, with
  # linux-source-6.1 above; Debian's kernel and headers on amd64.
  qemu-system-x86 busybox-static cpio kmod gcc
)
if [ $# -eq 0 ] && [ "$(dpkg --print-architecture)" = amd64 ]; then
  packages+=(linux-image-amd64 linux-headers-amd64)
fi
# Any cargo on PATH will do (a newer rustup one too); else Debian's. Its
# rustfmt and clippy too, where it has them; else Debian's.
if [ $# -eq 0 ]; then
  if ! command -v cargo >/dev/null 2>&1; then
    packages+=(cargo rustc rustfmt rust-clippy)
  else
    cargo fmt --version >/dev/null 2>&1 || packages+=(rustfmt)
    cargo clippy --version >/dev/null 2>&1 || packages+=(rust-clippy)
  fi
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) || status=''
  if [ "$status" != 'install ok installed' ]; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
