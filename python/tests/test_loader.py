# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Finding the shared library: by name, by SONAME, or from WLCPROTO_LIBRARY.

Each case loads the library in a fresh interpreter, since a process loads
it once.
"""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

import wlcproto
from wlcproto import _library

PROBE = "import wlcproto; print(hex(wlcproto.crc8(0xFF, bytes.fromhex('25020102'))))"


def loaded_library() -> Path:
    """The file this process loaded the library from."""
    _library.library()
    for line in Path("/proc/self/maps").read_text().splitlines():
        if "libwlcproto_aidl-default.so" in line:
            return Path(line.split()[-1])
    raise AssertionError("library not mapped")


def probe(tmp_path: Path, names: list[str], override: str | None) -> subprocess.CompletedProcess[str]:
    """Run PROBE with only ``names`` (links to the library) on the search path."""
    target = loaded_library()
    for name in names:
        (tmp_path / name).symlink_to(target)
    env = {k: v for k, v in os.environ.items()
           if k not in (wlcproto.LIBRARY_ENV, "LD_LIBRARY_PATH")}
    env["LD_LIBRARY_PATH"] = str(tmp_path)
    if override is not None:
        env[wlcproto.LIBRARY_ENV] = override
    return subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True,
                          env=env, timeout=60)


@pytest.mark.parametrize(
    "names",
    [["libwlcproto_aidl-default.so"], ["libwlcproto_aidl-default.so.0"]],
    ids=["development name", "SONAME only"],
)
def test_found_by_name(tmp_path: Path, names: list[str]) -> None:
    run = probe(tmp_path, names, None)
    assert (run.returncode, run.stdout) == (0, "0x9c\n"), run.stderr


def test_the_override_is_loaded_instead(tmp_path: Path) -> None:
    run = probe(tmp_path, [], str(loaded_library()))
    assert (run.returncode, run.stdout) == (0, "0x9c\n"), run.stderr


@pytest.mark.parametrize("override", [None, "/nonexistent/libwlcproto_aidl-default.so"])
def test_a_missing_library_is_a_clear_error(tmp_path: Path, override: str | None) -> None:
    run = probe(tmp_path, [], override)
    assert run.returncode == 1
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("wlcproto._library.LibraryNotFoundError: cannot load the wlcproto "
                           "library (")
    assert last.endswith("); install it or set WLCPROTO_LIBRARY to its path")


def test_import_works_without_the_library(tmp_path: Path) -> None:
    # The simulator part and the constants need no library.
    env = {**os.environ, wlcproto.LIBRARY_ENV: str(tmp_path / "none.so")}
    run = subprocess.run(
        [sys.executable, "-c", "import wlcproto, wlcproto.sim; print(wlcproto.WLC_BUFFER_SIZE)"],
        capture_output=True, text=True, env=env, timeout=60)
    assert (run.returncode, run.stdout) == (0, "1024\n"), run.stderr
