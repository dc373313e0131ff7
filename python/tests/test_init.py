# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Pointing the library at a driver: wlcproto.init and its settings."""

from __future__ import annotations

import os
import pathlib
from typing import Callable

import pytest

import wlcproto
from wlcproto.sim import Simulator

VARIABLES = (wlcproto.DEV_DIR_ENV, wlcproto.PSP_DIR_ENV, wlcproto.BATT_DIR_ENV)


def test_init_sets_the_three_variables(wlcsim: Simulator) -> None:
    wlcproto.init(**wlcsim.dirs)
    assert {v: os.environ[v] for v in VARIABLES} == wlcsim.environment
    assert wlcproto.is_device_present() == (0x12, 0x12345678)


def test_each_directory_reaches_its_attributes(wlcsim: Simulator) -> None:
    # fan_level falls back to the battery directory only when the device
    # directory has none at set-up time.
    wlcsim.missing("fan_level")
    wlcsim.set("battery/fan_level", "4")
    wlcsim.set("serial_number", "87654321")
    wlcproto.init(**wlcsim.dirs)
    assert wlcproto.get_fan_level_hint() == 4
    assert wlcproto.is_device_present() == (0x87, 0x87654321)
    assert wlcproto.get_ptmc() == 0x1234


def test_a_second_init_moves_every_path(wlcsim: Simulator) -> None:
    wlcproto.init(**wlcsim.dirs)
    with Simulator() as other:
        other.set("ptmc_id", "abcd")
        wlcproto.init(**other.dirs)
        assert wlcproto.get_ptmc() == 0xABCD
    wlcproto.init(**wlcsim.dirs)
    assert wlcproto.get_ptmc() == 0x1234


def test_omitted_directories_keep_the_environment(wlcsim: Simulator,
                                                  monkeypatch: pytest.MonkeyPatch) -> None:
    for variable, value in wlcsim.environment.items():
        monkeypatch.setenv(variable, value)
    wlcproto.init()
    assert wlcproto.get_ptmc() == 0x1234
    assert {v: os.environ[v] for v in VARIABLES} == wlcsim.environment


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ({"dev_dir": "/" + "d" * 91}, ValueError,
         "dev_dir must be a directory of 1..91 bytes without NUL, not '/" + "d" * 91 + "'"),
        ({"psp_dir": ""}, ValueError,
         "psp_dir must be a directory of 1..91 bytes without NUL, not ''"),
        ({"batt_dir": "/tmp/\0"}, ValueError,
         "batt_dir must be a directory of 1..91 bytes without NUL, not '/tmp/\\x00'"),
        ({"dev_dir": b"/tmp/\0"}, ValueError,
         "dev_dir must be a directory of 1..91 bytes without NUL, not b'/tmp/\\x00'"),
        # 93 bytes in UTF-8; the first directory is fine, and nothing is set.
        ({"dev_dir": "/tmp/ok", "batt_dir": "/" + "\u00e9" * 46}, ValueError,
         "batt_dir must be a directory of 1..91 bytes without NUL, not '/" + "\u00e9" * 46 + "'"),
        ({"dev_dir": 5}, TypeError,
         "dev_dir must be a directory path (str, bytes or os.PathLike), not int"),
        ({"psp_dir": bytearray(b"/tmp")}, TypeError,
         "psp_dir must be a directory path (str, bytes or os.PathLike), not bytearray"),
    ],
)
def test_a_directory_the_library_cannot_take_is_refused_by_name(
        arguments: dict[str, object], error: type[Exception], message: str,
        monkeypatch: pytest.MonkeyPatch) -> None:
    for variable in VARIABLES:
        monkeypatch.setenv(variable, "/unchanged")
    with pytest.raises(error) as caught:
        wlcproto.init(**arguments)  # type: ignore[arg-type]
    assert str(caught.value) == message
    assert all(os.environ[v] == "/unchanged" for v in VARIABLES)


@pytest.mark.parametrize("as_path", [os.fsencode, lambda d: pathlib.Path(d),
                                     lambda d: pathlib.PurePosixPath(d)])
def test_a_directory_may_be_bytes_or_a_path(wlcsim: Simulator, as_path: Callable[[str], object],
                                            monkeypatch: pytest.MonkeyPatch) -> None:
    for variable in VARIABLES:
        monkeypatch.delenv(variable, raising=False)
    wlcproto.init(**{name: as_path(d) for name, d in wlcsim.dirs.items()})  # type: ignore[arg-type]
    assert {v: os.environ[v] for v in VARIABLES} == wlcsim.environment
    assert wlcproto.get_ptmc() == 0x1234
