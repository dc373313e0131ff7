# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The trace's hex is read by the same rule as the C++ capture reader's
(libs/capture/hex_codec.h, tests/capture/hex_codec_test.cpp): pairs of hex
digits in either case and nothing else."""

from __future__ import annotations

import pytest

from wlcproto.sim.trace import TraceEvent, decode_hex


@pytest.mark.parametrize("text, expected", [
    ("", b""),
    ("00ff0A7f", b"\x00\xff\x0a\x7f"),
])
def test_pairs_of_hex_digits_are_bytes(text: str, expected: bytes) -> None:
    assert decode_hex(text) == expected


@pytest.mark.parametrize("text", ["abc", "0g", "0a 1b", "0a\n"])
def test_anything_else_is_refused_whole(text: str) -> None:
    with pytest.raises(ValueError, match="not hex"):
        decode_hex(text)


def test_an_event_reads_its_bytes_by_the_rule() -> None:
    event = TraceEvent(1, "write", {"ts_ns": 1, "ev": "write", "hex": "2501"})
    assert event.content == b"\x25\x01"
    with pytest.raises(ValueError):
        _ = TraceEvent(1, "write", {"ts_ns": 1, "ev": "write", "hex": "25 01"}).content
