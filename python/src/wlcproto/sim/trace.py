# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Events of the simulator's JSON-lines trace.

A trace is read by the rules of the C++ capture library (libs/capture), so
that both read the same events out of the same file and skip the same lines:

- The file is split at ``\\n`` only (a text may hold U+2028 or a form feed);
  one ``\\r`` before it is dropped, and blank lines are passed over.
- A line is an event when it is valid UTF-8 and one JSON object (a leading
  byte-order mark is ignored) with ``ev``, a text that is not empty, and
  ``ts_ns``, an integer from 0 to 2**63-1; nothing in it nested deeper than
  64 levels (the object is level 1), and no number in any key past a
  double's range (``1e400``, an integer of 310 digits). ``-0`` is no
  integer: JSON's negative zero is read as a float.
- Every other key the shared model reads must have its type when it is
  there: ``pid`` an integer that fits a C ``int``; ``fh``, ``offset``,
  ``result``, ``step`` and ``line`` integers that fit 64 signed bits (not
  floats, not booleans); ``changed``, ``spurious`` and ``ok`` booleans; the
  texts (``attr``, ``path``, ``data``, ``error``, ``mode``, ``what``,
  ``cmd``, ``expected``, ``got``) strings; ``hex`` hex text by the rule of
  decode_hex().
- Any other line (cut short by a crash, a float or negative time, broken
  hex, bytes that are not UTF-8, NaN, a lone surrogate) is not an event: it
  is skipped and counted, never read in part.

The fixture captures in tests/fixtures/captures hold these cases, with the
events both readers must find.
"""

from __future__ import annotations

import dataclasses
import json
import math
import re
from pathlib import Path
from typing import Any, Mapping, Optional


# The trace's hex, read by the rule of the C++ capture reader
# (libs/capture/hex_codec.h): pairs of hex digits in either case and
# nothing else; anything else is not hex and is never read in part.
_HEX = re.compile(r"(?:[0-9a-fA-F]{2})*")

_INT_MAX = 2**31 - 1
_LLONG_MAX = 2**63 - 1
# The deepest nesting of an event's line (libs/capture/trace_record.h).
_MAX_DEPTH = 64

# The keys of the shared model, by the type a value must have when present.
_INT_KEYS = ("fh", "offset", "result", "step", "line")
_FLAG_KEYS = ("changed", "spurious", "ok")
_TEXT_KEYS = ("attr", "path", "data", "error", "mode", "what", "cmd", "expected", "got")


def decode_hex(text: str) -> bytes:
    """The bytes of a trace event's hex; ValueError when it is not hex."""
    if not _HEX.fullmatch(text):
        raise ValueError(f"not hex (pairs of hex digits and nothing else): {text!r}")
    return bytes.fromhex(text)


@dataclasses.dataclass(frozen=True)
class TraceEvent:
    """One line of the trace: ``ts_ns`` (CLOCK_MONOTONIC), ``ev`` (the kind:
    ``open``, ``read``, ``write``, ``poll``, ``change``, ``tx``, ``pad``,
    ``ccreset``, ``control``, ...), every key of the line in ``fields``, and
    the line's number in the file (1-based; 0 for an event not read from a
    file).
    """

    ts_ns: int
    ev: str
    fields: Mapping[str, Any]
    line: int = 0

    @property
    def attr(self) -> Optional[str]:
        """The attribute's name in the control file's words, for file events."""
        value = self.fields.get("attr")
        return None if value is None else str(value)

    @property
    def content(self) -> Optional[bytes]:
        """The bytes the event carries (read, written, changed, sent, answered)."""
        value = self.fields.get("hex")
        return None if value is None else decode_hex(str(value))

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
    events: list[TraceEvent] = []
    skipped = 0
    for number, raw in enumerate(data.split(b"\n"), start=1):
        if raw.endswith(b"\r"):
            raw = raw[:-1]
        if not raw.strip(b" \t\r"):
            continue
        event = _event(raw, number)
        if event is None:
            skipped += 1
        else:
            events.append(event)
    return TraceFile(events, skipped)


def read_trace_file(path: Path) -> TraceFile:
    """The events of the trace file and the count of lines skipped (none of
    either when the file does not exist). A line still being written when
    the file is read is skipped like any other line that is not an event."""
    try:
        data = path.read_bytes()
    except FileNotFoundError:
        return TraceFile([], 0)
    return parse_trace(data)


def read_trace(path: Path) -> list[TraceEvent]:
    """Every event in the trace file (none when it does not exist)."""
    return read_trace_file(path).events


def _refuse_constant(name: str) -> Any:
    raise ValueError(f"{name} is not JSON")


def _float(text: str) -> float:
    value = float(text)
    if math.isinf(value):
        raise ValueError(f"{text} is past a double's range")
    return value


def _int(text: str) -> Any:
    # JSON's negative zero is a float's, as the other readers take it.
    if text == "-0":
        return -0.0
    value = int(text)
    # Past 64 bits the other readers hold a number as a double.
    if abs(value) > 2**64 and math.isinf(float(text)):
        raise ValueError(f"an integer of {len(text)} digits is past a double's range")
    return value


def _nested_within(text: str, limit: int) -> bool:
    """Whether the brackets of the JSON text (outside its strings) nest no
    deeper than limit."""
    if text.count("{") + text.count("[") <= limit:
        return True
    depth = 0
    in_string = escaped = False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in "{[":
            depth += 1
            if depth > limit:
                return False
        elif c in "}]":
            depth -= 1
    return True


def _is_integer(value: Any, low: int, high: int) -> bool:
    return isinstance(value, int) and not isinstance(value, bool) and low <= value <= high


def _event(raw: bytes, number: int) -> Optional[TraceEvent]:
    try:
        text = raw.decode("utf-8")
        if text.startswith("\ufeff"):
            text = text[1:]
        if not _nested_within(text, _MAX_DEPTH):
            return None
        fields = json.loads(text, parse_constant=_refuse_constant, parse_float=_float, parse_int=_int)
        # A "\ud800" escape parses to a lone surrogate, which is no text.
        json.dumps(fields, ensure_ascii=False).encode("utf-8")
    except (ValueError, UnicodeError, RecursionError):
        return None
    if not isinstance(fields, dict) or not _well_typed(fields):
        return None
    return TraceEvent(fields["ts_ns"], fields["ev"], fields, number)


def _well_typed(fields: Mapping[str, Any]) -> bool:
    if not _is_integer(fields.get("ts_ns"), 0, _LLONG_MAX):
        return False
    ev = fields.get("ev")
    if not isinstance(ev, str) or not ev:
        return False
    if "pid" in fields and not _is_integer(fields["pid"], -_INT_MAX - 1, _INT_MAX):
        return False
    if any(k in fields and not _is_integer(fields[k], -_LLONG_MAX - 1, _LLONG_MAX) for k in _INT_KEYS):
        return False
    if any(k in fields and not isinstance(fields[k], bool) for k in _FLAG_KEYS):
        return False
    if any(k in fields and not isinstance(fields[k], str) for k in _TEXT_KEYS):
        return False
    if "hex" not in fields:
        return True
    return isinstance(fields["hex"], str) and _HEX.fullmatch(fields["hex"]) is not None
