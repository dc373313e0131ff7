"""Pointing the library at a driver: wlcproto.init and its settings."""

from __future__ import annotations

import os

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
    "arguments",
    [{"dev_dir": "/" + "d" * 91}, {"psp_dir": ""}, {"batt_dir": "/tmp/\0"},
     {"dev_dir": "/tmp/ok", "batt_dir": "/" + "\u00e9" * 46}],  # 93 bytes in UTF-8
)
def test_a_directory_the_library_would_cut_is_refused(arguments: dict[str, str],
                                                      monkeypatch: pytest.MonkeyPatch) -> None:
    for variable in VARIABLES:
        monkeypatch.setenv(variable, "/unchanged")
    with pytest.raises(ValueError):
        wlcproto.init(**arguments)
    assert all(os.environ[v] == "/unchanged" for v in VARIABLES)
