# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The trace reader against the fixture captures that the C++ capture
library is tested on (tests/fixtures/captures): the same events, the same
decoded bytes, the same lines skipped. Python reads them through the test
bed core, from the file and from the file's bytes."""

from __future__ import annotations

import json
from pathlib import Path
from typing import Any

import pytest

from wlcproto.sim.trace import TraceEvent, TraceFile, parse_trace, read_trace, read_trace_file

FIXTURES = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "captures"
CAPTURES = sorted(p.name for p in FIXTURES.glob("*.jsonl"))

# The fields of the shared model, each with the value that means "not
# given" (left out of an expected event); None: left out when absent.
_FIELDS: dict[str, Any] = {
    "path": "", "attr": "", "data": "", "error": "", "mode": "", "what": "", "cmd": "",
    "expected": "", "got": "", "offset": None, "result": -1, "changed": None, "spurious": False,
    "ok": True, "step": 0, "line": 0,
}


def expected(capture: str) -> Any:
    return json.loads((FIXTURES / capture).with_suffix(".expected.json").read_text())


def as_expected(event: TraceEvent) -> dict[str, Any]:
    """An event in the expected file's words (see the fixtures' README)."""
    out: dict[str, Any] = {"trace_line": event.line, "ev": event.ev, "ts_ns": event.ts_ns}
    if event.pid:
        out["pid"] = event.pid
    if event.fh != -1:
        out["fh"] = event.fh
    content = event.content
    if content is not None:
        out["bytes"] = list(content)
    for key, absent in _FIELDS.items():
        if key in event.fields and event.fields[key] != absent:
            out[key] = event.fields[key]
    return out


def test_every_capture_has_its_expected_file() -> None:
    assert CAPTURES, f"no fixture captures in {FIXTURES}"
    for capture in CAPTURES:
        assert (FIXTURES / capture).with_suffix(".expected.json").is_file(), capture


@pytest.mark.parametrize("capture", CAPTURES)
def test_the_reader_finds_the_expected_events(capture: str) -> None:
    want = expected(capture)
    got: TraceFile = read_trace_file(FIXTURES / capture)
    assert [as_expected(e) for e in got.events] == want["events"]
    assert got.skipped_lines == want["skipped_lines"]
    assert [e.ts_ns for e in read_trace(FIXTURES / capture)] == [e["ts_ns"] for e in want["events"]]
    assert parse_trace((FIXTURES / capture).read_bytes()) == got


@pytest.mark.parametrize("capture", CAPTURES)
def test_the_lines_skipped_are_the_ones_named(capture: str) -> None:
    want = expected(capture)
    lines = (FIXTURES / capture).read_bytes().split(b"\n")
    written = {n for n, line in enumerate(lines, start=1) if line.strip(b" \t\r")}
    read = {e.line for e in read_trace_file(FIXTURES / capture).events}
    assert sorted(written - read) == [s["trace_line"] for s in want["skipped"]]
    assert len(want["skipped"]) == want["skipped_lines"]


def test_a_trace_that_does_not_exist_has_no_events(tmp_path: Path) -> None:
    assert read_trace_file(tmp_path / "none.jsonl") == TraceFile([], 0)
