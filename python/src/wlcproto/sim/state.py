"""The simulator's settings and counters, as control/state reports them."""

from __future__ import annotations

import dataclasses
import json
from typing import Any, Mapping


@dataclasses.dataclass(frozen=True)
class Delays:
    """Done-flag delays: txdone after the txlen write, rxdone after txdone."""

    txdone_ms: int
    rxdone_ms: int


@dataclasses.dataclass(frozen=True)
class Counters:
    """What the driver model has counted since the mount (or the last reset)."""

    transmissions: int
    answers: int
    auth_messages: int
    ccresets: int


@dataclasses.dataclass(frozen=True)
class State:
    """One reading of control/state.

    ``faults`` are the active faults in the words of the control file's
    ``fault`` command (``"refuse txlen EBUSY"``); ``raw`` is the whole JSON
    object, keys this class does not name included.
    """

    faults: tuple[str, ...]
    delays: Delays
    counters: Counters
    raw: Mapping[str, Any]

    @classmethod
    def parse(cls, text: str) -> State:
        """Parse the JSON text of control/state; ValueError when it is not one."""
        try:
            raw = json.loads(text)
            delays = raw["delays"]
            counters = raw["counters"]
            return cls(
                faults=tuple(str(f) for f in raw["faults"]),
                delays=Delays(int(delays["txdone_ms"]), int(delays["rxdone_ms"])),
                counters=Counters(
                    int(counters["transmissions"]),
                    int(counters["answers"]),
                    int(counters["auth_messages"]),
                    int(counters["ccresets"]),
                ),
                raw=raw,
            )
        except (ValueError, KeyError, TypeError) as error:
            raise ValueError(f"unexpected control/state {text!r}: {error}") from None
