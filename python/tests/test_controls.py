# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Status reads and control writes against the simulator's attributes."""

from __future__ import annotations

from typing import Optional

import pytest

import wlcproto
from wlcproto import AlignmentState, InfoId
from wlcproto.sim import Simulator


def status_of(call: "object") -> int:
    """The status a call raised, or 0 when it returned."""
    assert callable(call)
    try:
        call()
    except wlcproto.WlcError as error:
        return error.status
    return 0


@pytest.mark.parametrize(
    "serial, expected",
    [
        ("12345678", (0x12, 0x12345678)),
        ("87654321", (0x87, 0x87654321)),
        ("00abcdef", (0, 0xABCDEF)),
        ("0", (7, 0)),  # a serial of 0: type 7
        ("ff0000000001", (0, 1)),  # only the low 32 bits count
    ],
)
def test_is_device_present_splits_the_serial(wlc: Simulator, serial: str,
                                             expected: tuple[int, int]) -> None:
    wlc.set("serial_number", serial)
    assert wlcproto.is_device_present() == expected


@pytest.mark.parametrize("command", ["set serial_number (null)", "setraw serial_number",
                                     "fault missing serial_number"])
def test_no_charger_raises_io(wlc: Simulator, command: str) -> None:
    wlc.control(command)
    assert status_of(wlcproto.is_device_present) == wlcproto.WLC_ERR_IO


def test_get_ptmc_reads_hex(wlc: Simulator) -> None:
    assert wlcproto.get_ptmc() == 0x1234
    wlc.set("ptmc_id", "beef")
    assert wlcproto.get_ptmc() == 0xBEEF
    wlc.set_raw("ptmc_id", b"")
    assert status_of(wlcproto.get_ptmc) == wlcproto.WLC_ERR_IO


def test_set_qi_id_writes_decimal(wlc: Simulator) -> None:
    wlcproto.set_qi_id(0)
    wlcproto.set_qi_id(65535)
    assert wlc.writes("qiid") == [b"0", b"65535"]
    with pytest.raises(ValueError):
        wlcproto.set_qi_id(65536)
    wlc.refuse("qiid", "EINVAL")
    assert status_of(lambda: wlcproto.set_qi_id(1)) == wlcproto.WLC_ERR_IO


@pytest.mark.parametrize(
    "text, expected",
    [
        ("OK", (AlignmentState.OK, -1, -1, -1)),
        ("...", (AlignmentState.DOTS, -1, -1, -1)),
        ("M2C", (AlignmentState.M2C, -1, -1, -1)),
        ("75", (AlignmentState.OK, 75, -1, -1)),
        ("200", (AlignmentState.OK, -56, -1, -1)),  # a signed 8-bit percentage
        ("(12,-5)", (AlignmentState.OK, -1, 12, -5)),
        ("-1", wlcproto.WLC_ERR_NOT_FOUND),
        ("(12;5)", wlcproto.WLC_ERR_INVALID),
        ("far", wlcproto.WLC_ERR_INVALID),
    ],
)
def test_get_wlc_alignment(wlc: Simulator, text: str,
                           expected: tuple[int, int, int, int] | int) -> None:
    wlc.set("alignment", text)
    if isinstance(expected, int):
        assert status_of(wlcproto.get_wlc_alignment) == expected
    else:
        alignment = wlcproto.get_wlc_alignment()
        assert alignment == expected
        assert isinstance(alignment.state, AlignmentState)


def test_features_round_trip_as_hex_pairs(wlc: Simulator) -> None:
    wlcproto.set_feature(0x3, 0xFF)
    wlcproto.set_feature(0xFFFF_FFFF_FFFF_FFFF, 1)
    assert wlc.writes("features") == [b"3:ff", b"ffffffffffffffff:1"]
    assert wlcproto.get_feature(0x3) == 0xFF
    assert wlcproto.get_feature(0xFFFF_FFFF_FFFF_FFFF) == 1
    assert wlcproto.get_feature(0x4) == 0  # absent reads as 0


@pytest.mark.parametrize(
    "command, call, status",
    [
        ("fault missing features", "get", wlcproto.WLC_ERR_NOT_FOUND),
        ("fault missing features", "set", wlcproto.WLC_ERR_NOT_FOUND),
        ("fault refuse features EINVAL", "set", wlcproto.WLC_ERR_IO),
        ("set serial_number (null)", "set", wlcproto.WLC_ERR_IO),  # no charger present
    ],
)
def test_feature_failures(wlc: Simulator, command: str, call: str, status: int) -> None:
    wlc.control(command)
    if call == "get":
        assert status_of(lambda: wlcproto.get_feature(1)) == status
    else:
        assert status_of(lambda: wlcproto.set_feature(1, 2)) == status


def test_get_wlc_info_reads_each_capability_value(wlc: Simulator) -> None:
    for attr, value in [("qispec", 13), ("compatibility", 1), ("maxpower", 15),
                        ("negopower", 10), ("txlimitreason", 0)]:
        wlc.set(attr, str(value + 100))
    assert [wlcproto.get_wlc_info(i) for i in InfoId] == [113, 101, 115, 110, 100]


@pytest.mark.parametrize(
    "command, index, status",
    [
        (None, 5, wlcproto.WLC_ERR_NOT_SUPPORTED),
        ("fault missing maxpower", InfoId.MAXPOWER, wlcproto.WLC_ERR_NOT_SUPPORTED),
        ("set negopower n/a", InfoId.NEGOPOWER, wlcproto.WLC_ERR_INVALID),
    ],
)
def test_get_wlc_info_failures(wlc: Simulator, command: Optional[str], index: int,
                               status: int) -> None:
    if command:
        wlc.control(command)
    assert status_of(lambda: wlcproto.get_wlc_info(index)) == status


def test_get_fan_level_hint(wlc: Simulator) -> None:
    assert wlcproto.get_fan_level_hint() == 2
    wlc.set("fan_level", "x")
    assert status_of(wlcproto.get_fan_level_hint) == wlcproto.WLC_ERR_INVALID


@pytest.mark.parametrize(
    "flags, text",
    [
        (0, b"1 2 3 4 5 255 -1 2147483647"),
        (wlcproto.WLC_FWUPDATE_LONG, b"1 2 3 4 5 255 -1 2147483647 -2147483648 0 0 7"),
        (0x2, b"1 2 3 4 5 255 -1 2147483647"),  # other bits are ignored
    ],
)
def test_upload_fw_update_data(wlc: Simulator, flags: int, text: bytes) -> None:
    wlcproto.upload_fw_update_data([1, 2, 3, 4, 5, 255], [-1, 2**31 - 1, -(2**31), 0, 0, 7],
                                   flags)
    assert [w.rstrip(b"\n") for w in wlc.writes("fwupdate_data")] == [text]


@pytest.mark.parametrize(
    "byte_values, word_values",
    [([1] * 5, [0] * 6), ([1] * 6, [0] * 7), ([256] + [0] * 5, [0] * 6),
     ([0] * 6, [2**31] + [0] * 5)],
)
def test_upload_fw_update_data_refuses_bad_values(wlc: Simulator, byte_values: list[int],
                                                  word_values: list[int]) -> None:
    with pytest.raises(ValueError):
        wlcproto.upload_fw_update_data(byte_values, word_values)
    assert wlc.writes("fwupdate_data") == []
