#!/usr/bin/python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Keeps Android.bp and the CMake build in step.

Compares, for a configured CMake build directory, what CMake builds with what
Android.bp declares:
  - the library's sources,
  - the version script,
  - the warning and visibility flags,
  - the unit suite's sources (test cases and support files),
  - the fuzz targets and their sources,
  - the Rust crates of rust/ (Cargo workspace) and their modules: crate
    names, crate roots, dependencies, and the bindgen allow-lists of
    rust/wlcproto-sys/build.rs and rust/wlcproto-testbed-sys/build.rs
    against their rust_bindgen modules' flags (and the library's against
    the version script's exports),
and that `bpfmt -d Android.bp` has nothing to say.

CMake's side comes from its file API (codemodel-v2): the script asks for it
and reconfigures the build directory, which is quick on a configured tree.

usage: scripts/check-android-bp.py BUILD_DIR
Exit 0 when both builds agree, 1 with one line per difference otherwise.
"""

from __future__ import annotations

import glob
import json
import os
import re
import subprocess
import sys
import tomllib
from pathlib import Path
from typing import Any

ROOT = Path(__file__).resolve().parent.parent

LIBRARY_MODULE = "libwlcproto_aidl-default"
TEST_MODULES = ("libwlcproto_aidl-default_tests", "libwlcproto_aidl-default_host_tests")
CMAKE_LIBRARY_OBJECTS = "wlcproto_objects"
CMAKE_LIBRARY = "wlcproto"
CMAKE_UNIT_TESTS = ("wlcproto_unit_tests", "wlc_test_support")
# Cargo crates by the Android.bp module that builds each; a crate with a
# device library also has a rust_test of the same crate root.
RUST_MODULES = {
    "wlcproto-sys": "libwlcproto_sys",
    "wlcproto": "libwlcproto_rust",
    "wlcproto-testbed-sys": "libwlcproto_testbed_sys",
    "wlcproto-testbed": "libwlcproto_testbed_rust",
}
RUST_TESTS = {"wlcproto-sys": "libwlcproto_sys_test", "wlcproto": "libwlcproto_rust_test"}
BINDGEN_MODULE = "libwlcproto_bindgen"
# Each bindings crate: its rust_bindgen module and the header it reads.
BINDINGS = {
    "wlcproto-sys": (BINDGEN_MODULE, "include/wlcproto.h"),
    "wlcproto-testbed-sys": ("libwlcproto_testbed_bindgen", "libs/testbed/include/wlcsim/testbed_core.h"),
}
# Flags both builds must agree on: warnings and symbol visibility.
FLAG_PATTERN = re.compile(r"^-(W[a-z-]+|Werror|fvisibility=\S+|fvisibility-inlines-hidden)$")


# ---------------------------------------------------------------- Blueprint


class BlueprintError(Exception):
    pass


_TOKEN = re.compile(
    r'\s+|//[^\n]*|/\*.*?\*/|(?P<str>"(?:[^"\\]|\\.)*")|(?P<word>[A-Za-z_][A-Za-z0-9_]*)'
    r"|(?P<num>-?[0-9]+)|(?P<punct>[{}\[\]:,=+])",
    re.S,
)


def _tokens(text: str) -> list[tuple[str, str]]:
    out: list[tuple[str, str]] = []
    pos = 0
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            line = text.count("\n", 0, pos) + 1
            raise BlueprintError(f"Android.bp:{line}: cannot read {text[pos:pos + 20]!r}")
        pos = m.end()
        for kind in ("str", "word", "num", "punct"):
            if m.group(kind) is not None:
                out.append((kind, m.group(kind)))
    return out


class _Parser:
    """The part of the Blueprint language that Android.bp files use: module
    definitions, variable assignments, strings, lists, maps, booleans,
    integers and `+` on strings and lists."""

    def __init__(self, text: str) -> None:
        self.toks = _tokens(text)
        self.i = 0
        self.variables: dict[str, Any] = {}

    def peek(self) -> tuple[str, str]:
        return self.toks[self.i] if self.i < len(self.toks) else ("eof", "")

    def take(self, value: str | None = None) -> tuple[str, str]:
        tok = self.peek()
        if tok[0] == "eof" or (value is not None and tok[1] != value):
            raise BlueprintError(f"expected {value or 'a token'}, found {tok[1] or 'end of file'}")
        self.i += 1
        return tok

    def file(self) -> list[tuple[str, dict[str, Any]]]:
        modules = []
        while self.peek()[0] != "eof":
            kind, word = self.take()
            if kind != "word":
                raise BlueprintError(f"expected a module type or variable, found {word}")
            if self.peek()[1] == "=":
                self.take("=")
                self.variables[word] = self.value()
            elif self.peek()[1] == "+":
                self.take("+")
                self.take("=")
                self.variables[word] = self.variables[word] + self.value()
            else:
                modules.append((word, self.map()))
        return modules

    def map(self) -> dict[str, Any]:
        self.take("{")
        props: dict[str, Any] = {}
        while self.peek()[1] != "}":
            key = self.take()[1]
            self.take(":")
            props[key] = self.value()
            if self.peek()[1] == ",":
                self.take(",")
        self.take("}")
        return props

    def value(self) -> Any:
        result = self.single()
        while self.peek()[1] == "+":
            self.take("+")
            result = result + self.single()
        return result

    def single(self) -> Any:
        kind, text = self.peek()
        if text == "{":
            return self.map()
        if text == "[":
            self.take("[")
            items = []
            while self.peek()[1] != "]":
                items.append(self.value())
                if self.peek()[1] == ",":
                    self.take(",")
            self.take("]")
            return items
        self.take()
        if kind == "str":
            return json.loads(text)
        if kind == "num":
            return int(text)
        if text in ("true", "false"):
            return text == "true"
        if text in self.variables:
            return self.variables[text]
        raise BlueprintError(f"unknown value {text}")


def blueprint_modules(path: Path) -> dict[str, tuple[str, dict[str, Any]]]:
    """Android.bp's modules by name, each with its type and its properties,
    the properties of its defaults merged in (lists joined, as Soong does)."""
    parsed = _Parser(path.read_text()).file()
    by_name = {props["name"]: (kind, props) for kind, props in parsed if "name" in props}

    def merged(name: str) -> dict[str, Any]:
        kind, props = by_name[name]
        result: dict[str, Any] = {}
        for default in props.get("defaults", []):
            for key, value in merged(default).items():
                result[key] = value
        for key, value in props.items():
            if isinstance(value, list) and isinstance(result.get(key), list):
                result[key] = result[key] + value
            else:
                result[key] = value
        return result

    return {name: (kind, merged(name)) for name, (kind, _) in by_name.items()}


def expand_globs(patterns: list[str], excluded: list[str]) -> set[str]:
    """Soong's globs: `**` matches any number of folders."""
    files: set[str] = set()
    for pattern in patterns:
        files.update(os.path.relpath(p, ROOT) for p in glob.glob(str(ROOT / pattern), recursive=True))
    for pattern in excluded:
        files.difference_update(
            os.path.relpath(p, ROOT) for p in glob.glob(str(ROOT / pattern), recursive=True))
    return files


# -------------------------------------------------------------------- CMake


def cmake_targets(build: Path) -> dict[str, dict[str, Any]]:
    """Target descriptions from CMake's file API, by target name."""
    query = build / ".cmake" / "api" / "v1" / "query" / "codemodel-v2"
    query.parent.mkdir(parents=True, exist_ok=True)
    query.touch()
    subprocess.run(["cmake", str(build)], check=True, stdout=subprocess.DEVNULL)
    reply = build / ".cmake" / "api" / "v1" / "reply"
    index = json.loads(max(reply.glob("index-*.json")).read_text())
    codemodel = index["reply"]["codemodel-v2"]["jsonFile"]
    model = json.loads((reply / codemodel).read_text())
    targets: dict[str, dict[str, Any]] = {}
    for entry in model["configurations"][0]["targets"]:
        targets[entry["name"]] = json.loads((reply / entry["jsonFile"]).read_text())
    return targets


def cmake_sources(target: dict[str, Any]) -> set[str]:
    files = set()
    for source in target.get("sources", []):
        if source.get("isGenerated"):
            continue
        path = Path(source["path"])
        if not path.is_absolute():
            path = ROOT / path
        files.add(os.path.relpath(path.resolve(), ROOT))
    return {f for f in files if f.endswith((".c", ".cpp"))}


def cmake_flags(target: dict[str, Any]) -> set[str]:
    flags: set[str] = set()
    for group in target.get("compileGroups", []):
        for fragment in group.get("compileCommandFragments", []):
            flags.update(f for f in fragment["fragment"].split() if FLAG_PATTERN.match(f))
    return flags


def cmake_version_script(target: dict[str, Any]) -> str | None:
    for fragment in target.get("link", {}).get("commandFragments", []):
        m = re.search(r"--version-script=(\S+)", fragment["fragment"])
        if m:
            return os.path.relpath(Path(m.group(1)).resolve(), ROOT)
    return None


# --------------------------------------------------------------------- Rust


def _rust_strings(source: str, const: str) -> list[str]:
    """The string items of `const NAME: &[&str] = &[...]` (or the one string
    of `const NAME: &str = "..."`) in a Rust source."""
    m = re.search(rf"const {const}: &(?:\[&str\] = &\[(.*?)\]|str = (\"[^\"]*\"));", source, re.S)
    if not m:
        raise BlueprintError(f"a bindings crate's build.rs: no const {const}")
    return re.findall(r'"([^"]*)"', m.group(1) or m.group(2))


def version_script_exports(path: Path) -> list[str]:
    text = re.sub(r"/\*.*?\*/", "", path.read_text(), flags=re.S)
    m = re.search(r"global:(.*?)local:", text, re.S)
    return re.findall(r"(\w+);", m.group(1)) if m else []


def check_rust(modules: dict[str, tuple[str, dict[str, Any]]], problems: list[str]) -> None:
    """The Cargo workspace's crates against their Android.bp modules."""
    workspace = tomllib.loads((ROOT / "rust" / "Cargo.toml").read_text())
    members = workspace["workspace"]["members"]
    for member in sorted(set(RUST_MODULES) ^ set(members)):
        problems.append(f"rust crate {member}: in "
                        f"{'the workspace' if member in members else 'RUST_MODULES'} only")
    for member in members:
        manifest = tomllib.loads((ROOT / "rust" / member / "Cargo.toml").read_text())
        crate = manifest["package"]["name"]
        root = f"rust/{member}/" + manifest.get("lib", {}).get("path", "src/lib.rs")
        dependencies = {RUST_MODULES.get(dep, "lib" + dep.replace("-", "_"))
                        for dep in manifest.get("dependencies", {})}
        for module in (RUST_MODULES.get(crate), RUST_TESTS.get(crate)):
            if module is None:
                continue
            if module not in modules:
                problems.append(f"rust crate {crate}: Android.bp has no module {module}")
                continue
            kind, props = modules[module]
            if props.get("crate_name") != crate.replace("-", "_"):
                problems.append(f"{module}: crate_name {props.get('crate_name')}, Cargo {crate}")
            srcs = props.get("srcs", [])
            if not srcs or srcs[0] != root:
                problems.append(f"{module}: crate root {srcs[0] if srcs else None}, Cargo {root}")
            if set(props.get("rustlibs", [])) != dependencies:
                problems.append(f"{module}: rustlibs {sorted(props.get('rustlibs', []))}, "
                                f"Cargo dependencies {sorted(dependencies)}")

    functions = _rust_strings((ROOT / "rust" / "wlcproto-sys" / "build.rs").read_text(), "FUNCTIONS")
    exports = version_script_exports(ROOT / "src" / "libwlcproto.map")
    if sorted(functions) != sorted(exports):
        problems.append(f"rust/wlcproto-sys/build.rs binds {sorted(functions)}, "
                        f"src/libwlcproto.map exports {sorted(exports)}")
    for crate, (bindgen_module, header) in BINDINGS.items():
        check_bindings(crate, bindgen_module, header, modules, problems)
    sys_crate = modules[RUST_MODULES["wlcproto-sys"]][1] if RUST_MODULES["wlcproto-sys"] in modules else {}
    if LIBRARY_MODULE not in sys_crate.get("shared_libs", []):
        problems.append(f"{RUST_MODULES['wlcproto-sys']}: does not link {LIBRARY_MODULE}")


def check_bindings(crate: str, bindgen_module: str, header: str,
                   modules: dict[str, tuple[str, dict[str, Any]]], problems: list[str]) -> None:
    """A bindings crate's build.rs against its rust_bindgen module: the same
    header, allow-lists, block-list and derives, and the module among the
    crate's sources."""
    build_rs = (ROOT / "rust" / crate / "build.rs").read_text()
    optional = {"CONSTANTS"} - set(re.findall(r"const (\w+):", build_rs))
    lists = {name: [] if name in optional else _rust_strings(build_rs, name)
             for name in ("FUNCTIONS", "TYPES", "CONSTANTS", "BLOCKED_TYPES")}
    expected = ([f"--allowlist-function={f}" for f in lists["FUNCTIONS"]]
                + [f"--allowlist-type={t}" for t in lists["TYPES"]]
                + [f"--allowlist-var={v}" for v in lists["CONSTANTS"]]
                + [f"--blocklist-type={t}" for t in lists["BLOCKED_TYPES"]]
                + [f"--with-derive-{d}" for d in re.findall(r"\.derive_(\w+)\(true\)", build_rs)])
    if bindgen_module not in modules:
        problems.append(f"Android.bp has no module {bindgen_module}")
        return
    _, bindgen = modules[bindgen_module]
    if bindgen.get("wrapper_src") != header:
        problems.append(f"{bindgen_module}: wrapper_src {bindgen.get('wrapper_src')}, not {header}")
    flags = bindgen.get("bindgen_flags", [])
    for flag in sorted(set(expected) - set(flags)):
        problems.append(f"{bindgen_module}: rust/{crate}/build.rs has {flag}, bindgen_flags not")
    for flag in sorted(set(flags) - set(expected)):
        problems.append(f"{bindgen_module}: bindgen_flags have {flag}, rust/{crate}/build.rs not")
    sys_crate = modules[RUST_MODULES[crate]][1] if RUST_MODULES[crate] in modules else {}
    if f":{bindgen_module}" not in sys_crate.get("srcs", []):
        problems.append(f"{RUST_MODULES[crate]}: srcs lack :{bindgen_module}")


# --------------------------------------------------------------------- main


def fuzz_targets_in_cmake() -> dict[str, str]:
    """The library's fuzz targets as fuzz/CMakeLists.txt declares them:
    `wlc_fuzz_target(NAME SOURCE)` (the fuzz build needs clang and is not
    configured here). A target that links more than the library (a
    `target_link_libraries(NAME ...)` of its own, such as the host tools'
    capture reader) fuzzes host code, which Android.bp does not build."""
    text = (ROOT / "fuzz" / "CMakeLists.txt").read_text()
    host_only = set(re.findall(r"^target_link_libraries\((\w+)\s", text, re.M))
    return {m.group(1): "fuzz/" + m.group(2)
            for m in re.finditer(r"^wlc_fuzz_target\((\w+)\s+(\S+?)\)", text, re.M)
            if m.group(1) not in host_only}


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: scripts/check-android-bp.py BUILD_DIR", file=sys.stderr)
        return 64
    build = Path(sys.argv[1]).resolve()
    problems: list[str] = []

    fmt = subprocess.run(["bpfmt", "-d", str(ROOT / "Android.bp")], capture_output=True, text=True)
    if fmt.returncode != 0 or fmt.stdout:
        problems.append("Android.bp is not as bpfmt writes it (bpfmt -w Android.bp):\n"
                        + fmt.stdout + fmt.stderr)

    modules = blueprint_modules(ROOT / "Android.bp")
    targets = cmake_targets(build)

    def compare(what: str, bp: set[str], cm: set[str]) -> None:
        for f in sorted(cm - bp):
            problems.append(f"{what}: {f} is built by CMake but not by Android.bp")
        for f in sorted(bp - cm):
            problems.append(f"{what}: {f} is built by Android.bp but not by CMake")

    _, lib = modules[LIBRARY_MODULE]
    compare("library sources", expand_globs(lib.get("srcs", []), lib.get("exclude_srcs", [])),
            cmake_sources(targets[CMAKE_LIBRARY_OBJECTS]))

    cm_script = cmake_version_script(targets[CMAKE_LIBRARY])
    if cm_script != lib.get("version_script"):
        problems.append(f"version script: CMake links {cm_script}, Android.bp {lib.get('version_script')}")

    bp_flags = {f for f in lib.get("cflags", []) + lib.get("cppflags", []) if FLAG_PATTERN.match(f)}
    cm_flags = cmake_flags(targets[CMAKE_LIBRARY_OBJECTS])
    if bp_flags != cm_flags:
        problems.append(f"library flags: CMake {sorted(cm_flags)}, Android.bp {sorted(bp_flags)}")

    cm_tests: set[str] = set()
    for name in CMAKE_UNIT_TESTS:
        cm_tests |= cmake_sources(targets[name])
    for module in TEST_MODULES:
        _, test = modules[module]
        compare(f"{module} sources",
                expand_globs(test.get("srcs", []), test.get("exclude_srcs", [])), cm_tests)
        test_flags = {f for f in test.get("cflags", []) if FLAG_PATTERN.match(f)}
        cm_test_flags = cmake_flags(targets[CMAKE_UNIT_TESTS[0]])
        if test_flags != cm_test_flags:
            problems.append(f"{module} flags: CMake {sorted(cm_test_flags)}, Android.bp {sorted(test_flags)}")

    bp_fuzz = {tuple(props["srcs"]) for kind, props in modules.values() if kind == "cc_fuzz"}
    for name, source in sorted(fuzz_targets_in_cmake().items()):
        if (source,) not in bp_fuzz:
            problems.append(f"fuzz target {name} ({source}) has no cc_fuzz module in Android.bp")
    known = set(fuzz_targets_in_cmake().values())
    for (source, *_rest) in sorted(bp_fuzz):
        if source not in known:
            problems.append(f"cc_fuzz source {source} is not a fuzz target of fuzz/CMakeLists.txt")

    check_rust(modules, problems)

    for problem in problems:
        print(f"check-android-bp: {problem}", file=sys.stderr)
    if not problems:
        print("check-android-bp: Android.bp and CMake agree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
