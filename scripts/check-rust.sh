#!/usr/bin/env bash
# Checks the Rust crates in rust/ against a CMake build's library and
# simulator: cargo fmt --check and clippy (where the toolchain has them),
# the workspace's tests and doc tests, its docs with warnings as errors, and
# rust/README.md's example program and test bed test, built and run as a
# crate of their own that depends on the crates by path.
#
# Nothing is configured or built by CMake here: BUILD_DIR must hold a built
# library (src/) and wlcsim (tools/wlcsim/). Cargo's output stays in
# BUILD_DIR/rust-target, so a second run (or another step) reuses it.
#
# usage: scripts/check-rust.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: scripts/check-rust.sh BUILD_DIR" >&2
  exit 64
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
for needed in "$build/src/libwlcproto_aidl-default.so" "$build/tools/wlcsim/wlcsim"; do
  if [ ! -e "$needed" ]; then
    echo "check-rust: $needed is missing (build $build first)" >&2
    exit 1
  fi
done

export WLCPROTO_BUILD_DIR=$build
export CARGO_TARGET_DIR=$build/rust-target
export WLCSIM=$build/tools/wlcsim/wlcsim
export LD_LIBRARY_PATH=$build/src${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# The example program is built with the same toolchain, flags and target
# directory, so it reuses the workspace's compiled crates.
example=$build/rust-readme-example
export WLC_README_EXAMPLE=$CARGO_TARGET_DIR/debug/wlc-request
# rustdoc's warnings are errors; RUSTDOCFLAGS touches no compiled crate.
export RUSTDOCFLAGS="-D warnings"

# A test whose simulator cannot start fails. Without /dev/fuse the tests
# through the simulator are skipped (they return early), unless
# WLC_REQUIRE_SIM=1 makes them fail.
if [ ! -e /dev/fuse ] && [ "${WLC_REQUIRE_SIM:-0}" != 1 ]; then
  export WLC_SKIP_WITHOUT_SIM=1
  echo "check-rust: SKIP the tests through the simulator: /dev/fuse is missing"
fi

cd "$root/rust"
echo "check-rust: $(cargo --version), $(rustc --version)"

if cargo fmt --version >/dev/null 2>&1; then
  cargo fmt --all --check
else
  echo "check-rust: skipped cargo fmt --check (rustfmt is not installed)"
fi
if cargo clippy --version >/dev/null 2>&1; then
  cargo clippy --workspace --all-targets --quiet -- -D warnings
else
  echo "check-rust: skipped cargo clippy (clippy is not installed)"
fi

# README.md's first rust block with a main() is the program, the first
# with a #[test] its test.
rm -rf "$example"
mkdir -p "$example/src" "$example/tests" "$example/.cargo"
/usr/bin/python3 - "$root/rust/README.md" "$example" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
blocks = re.findall(r"^```rust\n(.*?)^```$", text, re.S | re.M)
program = next(b for b in blocks if "fn main" in b)
test = next(b for b in blocks if "#[test]" in b)
open(sys.argv[2] + "/src/main.rs", "w").write(program)
open(sys.argv[2] + "/tests/readme.rs", "w").write(test)
PY
cp "$root/rust/.cargo/config.toml" "$example/.cargo/config.toml"
cp "$root/rust/Cargo.lock" "$example/Cargo.lock"
cat >"$example/Cargo.toml" <<TOML
[package]
name = "wlc-request"
version = "0.1.0"
edition = "2021"
publish = false

[dependencies]
wlcproto = { path = "$root/rust/wlcproto" }

[dev-dependencies]
wlcproto-testbed = { path = "$root/rust/wlcproto-testbed" }

# A crate of its own, not a member of the repository's workspace.
[workspace]
TOML
(cd "$example" && cargo build --quiet)

cargo test --workspace
cargo doc --workspace --no-deps --quiet
(cd "$example" && cargo test --quiet)
echo "check-rust: the crates, their docs and the README's example are fine"
