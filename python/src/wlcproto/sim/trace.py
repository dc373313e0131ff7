# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Events of the simulator's JSON-lines trace, as the test bed core reads
them (wlcsim_tb_trace_*): which lines are events, their typed keys and
their bytes are decided there, by the same rules as the C++ and Rust test
beds and the capture library (tests/fixtures/captures holds all of them to
those rules). A line that is no event (cut short by a crash, a float time,
broken hex, bytes that are not UTF-8) is skipped and counted, never read in
part.
"""

from __future__ import annotations

import ctypes
import dataclasses
import errno
import json
import os
from pathlib import Path
from typing import Any, Mapping, Optional

from . import _library

# The keys the core decodes, by their C type: a key of the line that is one
# of these holds the core's value in TraceEvent.fields.
_TEXT_KEYS = ("attr", "path", "data", "error", "mode", "what", "cmd", "expected", "got")
_NUMBER_KEYS = ("fh", "offset", "result", "pid", "step", "line")
_FLAG_KEYS = ("ok", "spurious", "changed")


@dataclasses.dataclass(frozen=True)
class TraceEvent:
    """One line of the trace: ``ts_ns`` (CLOCK_MONOTONIC), ``ev`` (the kind:
    ``open``, ``read``, ``write``, ``poll``, ``change``, ``tx``, ``pad``,
    ``ccreset``, ``control``, ...), every key of the line in ``fields``, the
    line's number in the file (1-based; 0 for an event not read from a
    file) and ``content``, the bytes its ``hex`` holds (read, written,
    changed to, sent, answered; None without ``hex``).
    """

    ts_ns: int
    ev: str
    fields: Mapping[str, Any]
    line: int = 0
    content: Optional[bytes] = None

    @property
    def attr(self) -> Optional[str]:
        """The attribute's name in the control file's words, for file events."""
        value = self.fields.get("attr")
        return None if value is None else str(value)

    @property
    def pid(self) -> int:
        """The accessing process where the simulator knew it; 0 when not known."""
        value = self.fields.get("pid")
        return value if isinstance(value, int) and not isinstance(value, bool) and value > 0 else 0

    @property
    def fh(self) -> int:
        """The open file's id; -1 for an event without one."""
        value = self.fields.get("fh")
        return value if isinstance(value, int) and not isinstance(value, bool) else -1

    def __getitem__(self, key: str) -> Any:
        return self.fields[key]

    def get(self, key: str, default: Any = None) -> Any:
        """A key of the line, or ``default``."""
        return self.fields.get(key, default)


@dataclasses.dataclass(frozen=True)
class TraceFile:
    """What a trace holds: its events in order, and how many lines were not
    events (skipped; blank lines are not counted)."""

    events: list[TraceEvent]
    skipped_lines: int


def parse_trace(data: bytes) -> TraceFile:
    """The events of a trace's bytes, and the count of lines skipped."""
    raw = bytes(data)
    return snapshot(_library.library().wlcsim_tb_trace_parse(raw, len(raw)), 0, "trace text")


def read_trace_file(path: Path) -> TraceFile:
    """The events of the trace file and the count of lines skipped (none of
    either when the file does not exist). A line still being written when
    the file is read is skipped like any other line that is not an event."""
    name = os.fsencode(path)
    trace = _library.library().wlcsim_tb_trace_read_file(name, 0)
    if not trace and ctypes.get_errno() == errno.ENOENT:
        return TraceFile([], 0)
    return snapshot(trace, 0, os.fsdecode(name))


def read_trace(path: Path) -> list[TraceEvent]:
    """Every event in the trace file (none when it does not exist)."""
    return read_trace_file(path).events


def snapshot(trace: Optional[int], from_mark: int, what: str) -> TraceFile:
    """The events of a trace snapshot whose first line is line ``from_mark``
    (0-based) of its trace, which is freed; OSError for a NULL snapshot."""
    core = _library.library()
    if not trace:
        code = ctypes.get_errno()
        raise OSError(code, f"cannot read the trace: {os.strerror(code)}", what)
    try:
        events: list[TraceEvent] = []
        skipped = 0
        for index in range(core.wlcsim_tb_trace_count(trace)):
            line = core.wlcsim_tb_trace_event(trace, index).contents
            if line.is_event:
                events.append(_event(line, from_mark + index + 1))
            elif (line.json or b"").strip(b" \t\r"):
                skipped += 1
        return TraceFile(events, skipped)
    finally:
        core.wlcsim_tb_trace_free(trace)


def _event(line: _library.Event, number: int) -> TraceEvent:
    text = _library.text(line.json)
    try:
        fields: dict[str, Any] = json.loads(text.removeprefix("\ufeff"))
    except ValueError:
        fields = {}  # what the core read as JSON and Python does not: its keys only
    fields["ts_ns"], fields["ev"] = line.ts_ns, _library.text(line.ev)
    for key in _TEXT_KEYS:
        if key in fields:
            fields[key] = _library.text(getattr(line, key))
    for key in _NUMBER_KEYS:
        if key in fields:
            fields[key] = getattr(line, key)
    for key in _FLAG_KEYS:
        if key in fields:
            fields[key] = getattr(line, key) == 1
    content = None
    if line.has_bytes:
        content = ctypes.string_at(line.bytes, line.n_bytes) if line.n_bytes else b""
    return TraceEvent(line.ts_ns, fields["ev"], fields, number, content)
