#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Checks the Rust crates in rust/ against a CMake build's library and
# simulator: cargo fmt --check and clippy (the toolchain's, or Debian's
# rustfmt and rust-clippy that scripts/install-deps.sh installs; either
# missing fails), the workspace's tests and doc tests, its docs with warnings
# as errors, and rust/README.md's service crate, built and tested outside
# the tree as the README says (scripts/check-rust-readme.sh).
#
# The simulator tests return early where /dev/fuse is missing (cargo counts
# them as passed): the script then exits 77, skipped (scripts/lib/skip.sh),
# once everything else passed; with WLC_REQUIRE_SIM=1 they fail instead.
#
# Nothing is configured or built by CMake here: BUILD_DIR must hold a built
# library (src/), the test bed core (libs/testbed/) and wlcsim
# (tools/wlcsim/). Cargo's output stays in
# BUILD_DIR/rust-target, so a second run (or another step) reuses it.
#
# usage: scripts/check-rust.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: scripts/check-rust.sh BUILD_DIR" >&2
  exit 64
fi
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/lib/skip.sh
. "$root/scripts/lib/skip.sh"
build=$(cd "$1" && pwd)
for needed in "$build/src/libwlcproto_aidl-default.so" "$build/libs/testbed/libwlcsim_testbed.so" \
  "$build/tools/wlcsim/wlcsim"; do
  if [ ! -e "$needed" ]; then
    echo "check-rust: $needed is missing (build $build first)" >&2
    exit 1
  fi
done

export WLCPROTO_BUILD_DIR=$build
export CARGO_TARGET_DIR=$build/rust-target
export WLCSIM=$build/tools/wlcsim/wlcsim
export LD_LIBRARY_PATH=$build/src:$build/libs/testbed${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# rustdoc's warnings are errors; RUSTDOCFLAGS touches no compiled crate.
export RUSTDOCFLAGS="-D warnings"

# A test whose simulator cannot start fails. Without /dev/fuse the tests
# through the simulator are skipped (they return early, and cargo counts
# them as passed: the script ends with 77), unless WLC_REQUIRE_SIM=1 makes
# them fail.
if [ ! -e /dev/fuse ] && [ "${WLC_REQUIRE_SIM:-0}" != 1 ]; then
  export WLC_SKIP_WITHOUT_SIM=1
  skip_part "the tests through the simulator: /dev/fuse is missing"
fi

cd "$root/rust"
echo "check-rust: $(cargo --version), $(rustc --version)"

for tool in fmt clippy; do
  cargo "$tool" --version >/dev/null 2>&1 || {
    echo "check-rust: cargo $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done
echo "check-rust: $(cargo fmt --version), $(cargo clippy --version)"
cargo fmt --all --check
cargo clippy --workspace --all-targets --quiet -- -D warnings

# README.md's service crate, built and tested outside the tree as the
# README says; the workspace's readme_example test runs its program.
readme_crate=$(mktemp -d "${TMPDIR:-/tmp}/wlcproto-rust-readme-XXXXXX")
trap 'rm -rf "$readme_crate"' EXIT
"$root/scripts/check-rust-readme.sh" "$build" "$readme_crate"
export WLC_README_EXAMPLE=$readme_crate/wlc-request/target/debug/wlc-request

cargo test --workspace
cargo doc --workspace --no-deps --quiet
echo "check-rust: the crates, their docs and the README's example are fine"
skip_exit
