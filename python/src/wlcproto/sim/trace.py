"""Events of the simulator's JSON-lines trace."""

from __future__ import annotations

import dataclasses
import json
import re
from pathlib import Path
from typing import Any, Iterator, Mapping, Optional


# The trace's hex, read by the rule of the C++ capture reader
# (libs/capture/hex_codec.h): pairs of hex digits in either case and
# nothing else; anything else is not hex and is never read in part.
_HEX = re.compile(r"(?:[0-9a-fA-F]{2})*")


def decode_hex(text: str) -> bytes:
    """The bytes of a trace event's hex; ValueError when it is not hex."""
    if not _HEX.fullmatch(text):
        raise ValueError(f"not hex (pairs of hex digits and nothing else): {text!r}")
    return bytes.fromhex(text)


@dataclasses.dataclass(frozen=True)
class TraceEvent:
    """One line of the trace: ``ts_ns`` (CLOCK_MONOTONIC), ``ev`` (the kind:
    ``open``, ``read``, ``write``, ``poll``, ``change``, ``tx``, ``pad``,
    ``ccreset``, ``control``, ...) and every key of the line in ``fields``.
    """

    ts_ns: int
    ev: str
    fields: Mapping[str, Any]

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

    def __getitem__(self, key: str) -> Any:
        return self.fields[key]

    def get(self, key: str, default: Any = None) -> Any:
        """A key of the line, or ``default``."""
        return self.fields.get(key, default)


def read_trace(path: Path) -> list[TraceEvent]:
    """Every complete event in the trace file (none when it does not exist)."""
    return list(_events(path))


def _events(path: Path) -> Iterator[TraceEvent]:
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        return
    for line in text.splitlines(keepends=True):
        # The simulator writes each event with one write call; a line without
        # its end is one still being written.
        if not line.endswith("\n"):
            break
        fields = json.loads(line)
        yield TraceEvent(int(fields["ts_ns"]), str(fields["ev"]), fields)
