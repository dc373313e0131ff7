#!/usr/bin/env bash
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Builds rust/README.md's service crate the way the README says, in a
# directory outside the source tree: the blocks headed `wlc-request/PATH`:
# are written to those files, then the README's shell block that starts
# with `cd wlc-request` runs word for word, from a directory that holds the
# crate and `wlcproto` (this tree, with BUILD_DIR as its build/). Cargo
# gets an empty CARGO_HOME, so no configuration of this machine's user
# helps it. Then the README's test runs once more with no simulator to find:
# it must fail with the reason, and pass with WLC_SKIP_WITHOUT_SIM=1.
#
# usage: scripts/check-rust-readme.sh BUILD_DIR [WORK_DIR]
#   WORK_DIR: an empty directory outside the tree to build in (kept, for
#   the built program: WORK_DIR/wlc-request/target/debug/wlc-request);
#   default a temporary one, removed at the end.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/check-rust-readme.sh BUILD_DIR [WORK_DIR]" >&2
  exit 64
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
fail() {
  echo "check-rust-readme: $*" >&2
  exit 1
}
if [ $# -eq 2 ]; then
  work=$(cd "$2" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/wlcproto-rust-readme-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
case "$work/" in
  "$root"/*) fail "$work is inside the source tree $root" ;;
esac
[ -z "$(ls -A "$work")" ] || fail "$work is not empty"

# wlcproto/: this tree's top-level entries, with BUILD_DIR as build/.
mkdir "$work/wlcproto" "$work/wlc-request" "$work/cargo-home" "$work/empty"
for entry in "$root"/* "$root"/.[!.]*; do
  [ -e "$entry" ] || continue
  [ "$(basename "$entry")" = build ] || ln -s "$entry" "$work/wlcproto/"
done
ln -s "$build" "$work/wlcproto/build"

/usr/bin/python3 - "$root/rust/README.md" "$work" <<'PY'
import os, re, sys

readme, work = sys.argv[1], sys.argv[2]
text = open(readme, encoding="utf-8").read()
files = {}
commands = []
# A fenced block, with the line before it (after blank lines).
for head, lang, body in re.findall(r"^([^\n]*)\n+```(\w*)\n(.*?)^```$", text, re.S | re.M):
    named = re.fullmatch(r"`wlc-request/([^`]+)`:", head.strip())
    if named:
        files[named.group(1)] = body
    elif lang == "sh" and body.startswith("cd wlc-request\n"):
        commands.append(body)
wanted = {"Cargo.toml", "src/main.rs", "tests/simulator.rs"}
if not wanted <= set(files) or len(commands) != 1:
    sys.exit(f"check-rust-readme: {readme} must hold the files {sorted(wanted)} "
             f"(found {sorted(files)}) and one sh block starting with 'cd wlc-request' "
             f"(found {len(commands)})")
for name, body in files.items():
    path = os.path.join(work, "wlc-request", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(body)
with open(os.path.join(work, "commands.sh"), "w", encoding="utf-8") as out:
    out.write(commands[0])
PY

# Nothing of this build's or this user's set-up reaches the README's
# commands but PATH (for cargo); rustdoc's warnings are errors.
clean_env=(env -u CARGO_TARGET_DIR -u WLCPROTO_BUILD_DIR -u WLCPROTO_INCLUDE_DIR
  -u LD_LIBRARY_PATH -u PKG_CONFIG_PATH -u WLCSIM -u RUSTFLAGS CARGO_HOME="$work/cargo-home" RUSTDOCFLAGS="-D warnings")
if [ -z "${RUSTUP_HOME:-}" ] && [ -d "$HOME/.rustup" ]; then
  # A rustup toolchain is found through RUSTUP_HOME, not CARGO_HOME.
  clean_env+=(RUSTUP_HOME="$HOME/.rustup")
fi
echo "check-rust-readme: building the README's crate in $work/wlc-request"
(cd "$work" && "${clean_env[@]}" bash -euo pipefail commands.sh) ||
  fail "the README's commands failed in $work (see above)"
for built in wlc-request/target/debug/wlc-request wlc-request/target/doc/wlc_request/index.html \
  wlc-request/target/doc/wlcproto/index.html wlc-request/target/doc/wlcproto_testbed/index.html; do
  [ -e "$work/$built" ] || fail "the README's commands made no $built"
done

# The test bed's docs, as the README has them built, tell how to skip.
grep -qF WLC_SKIP_WITHOUT_SIM "$work/wlc-request/target/doc/wlcproto_testbed/index.html" ||
  fail "the test bed's docs do not say how to skip without a simulator"

# The README's test with no WLCSIM and no wlcsim on PATH: a failure that
# names the reason, or, opted into, a skip that says so.
listing=$(cd "$work/wlc-request" && "${clean_env[@]}" \
  WLCPROTO_BUILD_DIR="$work/wlc-request/../wlcproto/build" cargo test --no-run --message-format=json)
test_bin=$(/usr/bin/python3 -c '
import json, sys
for line in sys.stdin:
    m = json.loads(line)
    if m.get("reason") == "compiler-artifact" and m["target"]["name"] == "simulator" \
            and m.get("executable"):
        print(m["executable"])
' <<<"$listing")
[ -n "$test_bin" ] || fail "no test binary for tests/simulator.rs"
no_sim() {
  "${clean_env[@]}" env -u WLC_REQUIRE_SIM -u WLC_SKIP_WITHOUT_SIM "$@" \
    LD_LIBRARY_PATH="$build/src:$build/libs/testbed" PATH="$work/empty" "$test_bin" --nocapture 2>&1
}
status=0
out=$(no_sim) || status=$?
reason="the simulator did not start: wlcsim not found on PATH; set WLCSIM to its path \
(set WLC_SKIP_WITHOUT_SIM=1 to skip the tests that need it)"
if ! { [ "$status" = 101 ] && grep -qF "$reason" <<<"$out" &&
  grep -qF "test the_pad_answer_and_the_pad_error ... FAILED" <<<"$out"; }; then
  fail "without a simulator the README's test must fail with the reason (exit $status):
$out"
fi
status=0
out=$(no_sim WLC_SKIP_WITHOUT_SIM=1) || status=$?
if ! { [ "$status" = 0 ] &&
  grep -qF "skipped (WLC_SKIP_WITHOUT_SIM=1): no simulator here: wlcsim not found on PATH" <<<"$out"; }; then
  fail "with WLC_SKIP_WITHOUT_SIM=1 the README's test must return early, saying why (exit $status):
$out"
fi
echo "check-rust-readme: the README's crate builds and tests outside the tree as written"
