# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Finding the shared libraries, the protocol library and the test bed
core: by name, by SONAME, or from the variable that names a path
(WLCPROTO_LIBRARY, WLCSIM_TESTBED_LIBRARY).

Each case loads the library in a fresh interpreter, since a process loads
it once.
"""

from __future__ import annotations

import dataclasses
import os
import subprocess
import sys
from pathlib import Path
from typing import Callable

import pytest

import wlcproto
from wlcproto import _library
from wlcproto.sim import _library as _testbed_library


@dataclasses.dataclass(frozen=True)
class Library:
    file: str  # the development name
    env: str
    load: Callable[[], object]
    probe: str  # prints `expected` once the library is loaded
    expected: str
    error: str  # how the error for a missing library starts


LIBRARIES = {
    "protocol": Library(
        "libwlcproto_aidl-default.so", wlcproto.LIBRARY_ENV, _library.library,
        "import wlcproto; print(hex(wlcproto.crc8(0xFF, bytes.fromhex('25020102'))))", "0x9c\n",
        "wlcproto._library.LibraryNotFoundError: cannot load the wlcproto library ("),
    "testbed": Library(
        "libwlcsim_testbed.so", _testbed_library.LIBRARY_ENV, _testbed_library.library,
        "import wlcproto.sim as s; print(s.parse_trace(b'{\"ts_ns\": 7, \"ev\": \"tx\"}').events[0].ts_ns)",
        "7\n",
        "wlcproto._library.LibraryNotFoundError: cannot load the wlcsim test bed library ("),
}


def loaded(library: Library) -> Path:
    """The file this process loaded ``library`` from."""
    library.load()
    for line in Path("/proc/self/maps").read_text().splitlines():
        if library.file in line:
            return Path(line.split()[-1])
    raise AssertionError(f"{library.file} not mapped")


def probe(tmp_path: Path, library: Library, names: list[str],
          override: str | None) -> subprocess.CompletedProcess[str]:
    """Run the library's probe with only ``names`` (links to it) on the search path."""
    target = loaded(library)
    for name in names:
        (tmp_path / name).symlink_to(target)
    env = {k: v for k, v in os.environ.items() if k not in (library.env, "LD_LIBRARY_PATH")}
    env["LD_LIBRARY_PATH"] = str(tmp_path)
    if override is not None:
        env[library.env] = override
    return subprocess.run([sys.executable, "-c", library.probe], capture_output=True, text=True,
                          env=env, timeout=60)


@pytest.mark.parametrize("which", LIBRARIES)
@pytest.mark.parametrize("soname", [False, True], ids=["development name", "SONAME only"])
def test_found_by_name(tmp_path: Path, which: str, soname: bool) -> None:
    library = LIBRARIES[which]
    run = probe(tmp_path, library, [library.file + (".0" if soname else "")], None)
    assert (run.returncode, run.stdout) == (0, library.expected), run.stderr


@pytest.mark.parametrize("which", LIBRARIES)
def test_the_override_is_loaded_instead(tmp_path: Path, which: str) -> None:
    library = LIBRARIES[which]
    run = probe(tmp_path, library, [], str(loaded(library)))
    assert (run.returncode, run.stdout) == (0, library.expected), run.stderr


@pytest.mark.parametrize("which", LIBRARIES)
@pytest.mark.parametrize("override", [None, "/nonexistent/lib.so"])
def test_a_missing_library_is_a_clear_error(tmp_path: Path, which: str,
                                            override: str | None) -> None:
    library = LIBRARIES[which]
    run = probe(tmp_path, library, [], override)
    assert run.returncode == 1
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith(library.error)
    # What was tried, by name or the override's path, then what to do.
    for tried in [override] if override else [library.file, library.file + ".0"]:
        assert tried in last
    assert last.endswith(f"); install it or set {library.env} to its path")


def test_import_works_without_either_library(tmp_path: Path) -> None:
    # The constants and the simulator's types need no library.
    env = {**os.environ, wlcproto.LIBRARY_ENV: str(tmp_path / "none.so"),
           _testbed_library.LIBRARY_ENV: str(tmp_path / "none.so")}
    run = subprocess.run(
        [sys.executable, "-c", "import wlcproto, wlcproto.sim; print(wlcproto.WLC_BUFFER_SIZE)"],
        capture_output=True, text=True, env=env, timeout=60)
    assert (run.returncode, run.stdout) == (0, "1024\n"), run.stderr
