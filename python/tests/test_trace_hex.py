# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The trace's hex, read through the test bed core by the same rule as the
C++ capture reader's (libs/capture/hex_codec.h, tests/capture/hex_codec_test.cpp):
pairs of hex digits in either case and nothing else, or the line is no event."""

from __future__ import annotations

import pytest

from wlcproto.sim import parse_trace


def write_line(hex_text: str) -> bytes:
    return b'{"ts_ns": 1, "ev": "write", "hex": "' + hex_text.encode() + b'"}\n'


@pytest.mark.parametrize("text, expected", [
    ("", b""),
    ("00ff0A7f", b"\x00\xff\x0a\x7f"),
])
def test_pairs_of_hex_digits_are_bytes(text: str, expected: bytes) -> None:
    [event] = parse_trace(write_line(text)).events
    assert event.content == expected and event["hex"] == text


@pytest.mark.parametrize("text", ["abc", "0g", "0a 1b", "0a\\n"])
def test_anything_else_makes_the_line_no_event(text: str) -> None:
    trace = parse_trace(write_line(text) + write_line("2501"))
    assert [(e.line, e.content) for e in trace.events] == [(2, b"\x25\x01")]
    assert trace.skipped_lines == 1


def test_an_event_without_hex_has_no_content() -> None:
    [event] = parse_trace(b'{"ts_ns": 1, "ev": "open", "attr": "txlen"}').events
    assert (event.content, event.attr, event.line) == (None, "txlen", 1)
