#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Builds the library, a static wlcctl and the test suites for an ARM target
# with Debian's cross toolchain, and runs the suites under qemu-user.
#
#   scripts/run-cross.sh arm64|armhf
#
# The build goes to build-arm64/ or build-armhf/. The simulator is a host
# tool: the suites start the one of the native build in build/ (configured
# and built there first when missing, as scripts/run-tests.sh would), which
# serves the emulated tests and the emulated wlcctl. The simulator-based
# suites skip when /dev/fuse is missing; with WLC_REQUIRE_SIM=1 they fail
# instead.
set -euo pipefail

usage() {
  echo "usage: scripts/run-cross.sh arm64|armhf"
}

case "${1:-}" in
  arm64) triple=aarch64-linux-gnu ;;
  armhf) triple=arm-linux-gnueabihf ;;
  -h|--help) usage; exit 0 ;;
  *) usage >&2; exit 64 ;;
esac
target=$1

cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh cmake g++ make pkg-config \
  libfuse3-dev fuse3 nlohmann-json3-dev libcli11-dev \
  googletest qemu-user "g++-$triple"

jobs=$(nproc)

# The native simulator, from the plain build when there is one.
echo "== build build (wlcsim, native)"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$jobs" --target wlcsim

dir=build-$target
echo "== configure $dir"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$triple.cmake" \
  -DWLC_STATIC_TOOLS=ON -DWLC_HOST_WLCSIM="$root/build/tools/wlcsim/wlcsim" >/dev/null
echo "== build $dir"
cmake --build "$dir" -j "$jobs"
echo "== test $dir (under $(sed -n 's/^set(WLC_CROSS_QEMU \(.*\))$/\1/p' "cmake/toolchains/$triple.cmake"))"
# Two cases per CPU: most cases wait on the simulator's timers, which the
# emulation does not slow, but the emulated code is slow enough that three
# per CPU would bring the CPU-bound cases near the time bounds the tests
# check (a request that does not sleep ends well within 200 ms). On two
# CPUs this takes 60% of the time one case per CPU takes.
(cd "$dir" && ctest -j "${WLC_TEST_JOBS:-$((jobs * 2))}" --no-tests=error --output-on-failure --timeout 300)
