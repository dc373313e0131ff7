# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""CRC-8 and the TLV reader, straight through the library (no simulator)."""

from __future__ import annotations

import pytest

import wlcproto


@pytest.mark.parametrize(
    "crc, data, expected",
    [
        (0x00, b"123456789", 0xF4),  # the CRC-8/SMBUS check value
        (0xFF, bytes.fromhex("25020102"), 0x9C),  # a request frame's header, length, payload
        (0xFF, bytes.fromhex("3f0105"), 0x83),  # an error frame with code 5
        (0x5A, b"", 0x5A),  # nothing to cover: the register comes back
        (0x00, b"\x00" * 1000, 0x00),
    ],
)
def test_crc8_values(crc: int, data: bytes, expected: int) -> None:
    assert wlcproto.crc8(crc, data) == expected


def test_crc8_carries_on_from_a_previous_result() -> None:
    whole = wlcproto.crc8(0xFF, b"\x25\x02\x01\x02")
    assert wlcproto.crc8(wlcproto.crc8(0xFF, b"\x25\x02"), bytearray(b"\x01\x02")) == whole


@pytest.mark.parametrize(
    "crc, data, error",
    [(256, b"", ValueError), (-1, b"", ValueError), (0, "text", TypeError), (True, b"", TypeError)],
)
def test_crc8_refuses_what_does_not_fit_its_c_types(crc: int, data: bytes,
                                                    error: type[Exception]) -> None:
    with pytest.raises(error):
        wlcproto.crc8(crc, data)


@pytest.mark.parametrize(
    "items, tag, value",
    [
        ("1002aabb2001cc", 0x20, "cc"),
        ("1002aabb2001cc", 0x10, "aabb"),
        ("1001aa1001bb", 0x10, "aa"),  # the first item with the tag
        ("10022000", 0x20, None),  # a tag inside a value is no item: not found
        ("1000", 0x10, ""),  # an empty value at the very end
        ("ff03010203", 0xFF, "010203"),
    ],
)
def test_get_packet_tlv_finds_the_first_item(items: str, tag: int, value: str | None) -> None:
    buffer = bytes.fromhex(items)
    if value is None:
        with pytest.raises(wlcproto.WlcError) as caught:
            wlcproto.get_packet_tlv(buffer, tag)
        assert (caught.value.status, caught.value.name) == (6, "WLC_ERR_NOT_FOUND")
    else:
        assert wlcproto.get_packet_tlv(buffer, tag) == bytes.fromhex(value)


@pytest.mark.parametrize("items", ["1003aabb", "0101aa10", "10"])
def test_get_packet_tlv_reports_an_item_that_runs_past_the_end(items: str) -> None:
    with pytest.raises(wlcproto.WlcError) as caught:
        wlcproto.get_packet_tlv(bytes.fromhex(items), 0x10)
    assert caught.value.status == wlcproto.WLC_ERR_TLV_LENGTH
    assert str(caught.value) == "get_packet_tlv: WLC_ERR_TLV_LENGTH (11)"


def test_get_packet_tlv_of_nothing_is_not_found() -> None:
    with pytest.raises(wlcproto.WlcError) as caught:
        wlcproto.get_packet_tlv(b"", 0x10)
    assert caught.value.status == wlcproto.WLC_ERR_NOT_FOUND
