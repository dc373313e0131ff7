#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Installs the Python package (python/) into a virtual environment of
# Debian's Python, offline, checks it with mypy --strict (and the tree's
# Python scripts listed below) and runs its tests against BUILD_DIR's
# library, test bed core and simulator.
#
# usage: scripts/check-python.sh [BUILD_DIR]
#   BUILD_DIR: a built tree (default: build); the virtual environment is
#   kept in BUILD_DIR/python-venv and reused.
#
# The simulator tests skip when /dev/fuse is missing; with WLC_REQUIRE_SIM=1
# they fail instead. A run that collects no test fails.
set -euo pipefail

cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
venv=$build/python-venv
python=/usr/bin/python3 # Debian's, with python3-pytest and mypy beside it

fail() {
  echo "check-python: $*" >&2
  exit 1
}

library=$build/src/libwlcproto_aidl-default.so
testbed=$build/libs/testbed/libwlcsim_testbed.so
wlcsim=$build/tools/wlcsim/wlcsim
timeline=$build/tools/wlcctl-timeline/wlcctl-timeline
[ -e "$library" ] || fail "$library is missing: build $build first"
[ -e "$testbed" ] || fail "$testbed is missing: build $build first"
[ -x "$wlcsim" ] || fail "$wlcsim is missing: build $build with its tools"
[ -x "$timeline" ] || fail "$timeline is missing: build $build with its tools"

if [ ! -x "$venv/bin/python" ]; then
  echo "== venv $venv"
  "$python" -m venv --system-site-packages "$venv"
fi
echo "== pip install python/ (offline)"
"$venv/bin/python" -m pip install --quiet --no-index --no-build-isolation \
  --disable-pip-version-check --force-reinstall --no-deps ./python

echo "== mypy --strict"
(cd python && "$venv/bin/python" -m mypy --strict --cache-dir "$build/python-mypy-cache" \
  src/wlcproto tests examples)

# The Python outside the package, type-checked the same way: every script,
# test and benchmark of the tree, as git lists them (a new file cannot be
# left out).
mapfile -t tree_python < <(git ls-files -- '*.py' ':!:python/')
echo "== mypy --strict ${tree_python[*]}"
"$venv/bin/python" -m mypy --strict --cache-dir "$build/python-mypy-cache-tree" "${tree_python[@]}"

echo "== pytest"
status=0
# A hung run is interrupted (SIGINT lets the fixtures unmount) after 10
# minutes, and killed 30 s later if that does not end it.
(cd python && WLCPROTO_LIBRARY=$library WLCSIM_TESTBED_LIBRARY=$testbed WLCSIM=$wlcsim \
  WLCCTL_TIMELINE=$timeline \
  timeout -k 30 -s INT 600 \
  "$venv/bin/python" -m pytest -q -rfEs -p no:cacheprovider tests) || status=$?
# Exit 5: nothing was collected, which must not pass as success.
[ "$status" -ne 5 ] || fail "pytest collected no tests"
exit "$status"
