# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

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
class ReplyList:
    """Scripted answers: used in order, the last one repeats; ``next`` is the
    index of the answer the next request gets."""

    answers: tuple[bytes, ...]
    next: int

    @classmethod
    def parse(cls, raw: Mapping[str, Any]) -> ReplyList:
        return cls(tuple(bytes.fromhex(a) for a in raw["answers"]), int(raw["next"]))


@dataclasses.dataclass(frozen=True)
class TimedCommand:
    """A timed command not yet run: the command and the milliseconds left."""

    in_ms: int
    cmd: str


@dataclasses.dataclass(frozen=True)
class State:
    """One reading of control/state.

    ``faults`` are the active faults in the words of the control file's
    ``fault`` command (``"refuse txlen EBUSY"``, ``"once bad_crc"``);
    ``replies`` the framed answer lists by frame type (``"5"``, or ``"*"``
    for all others), ``auth_replies`` the authentication answers; ``timed``
    the timed commands not yet run, in the order they will run; ``raw`` is
    the whole JSON object, keys this class does not name included.
    """

    faults: tuple[str, ...]
    delays: Delays
    counters: Counters
    replies: Mapping[str, ReplyList]
    auth_replies: ReplyList
    timed: tuple[TimedCommand, ...]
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
                replies={str(t): ReplyList.parse(r) for t, r in raw["replies"].items()},
                auth_replies=ReplyList.parse(raw["auth_replies"]),
                timed=tuple(TimedCommand(int(t["in_ms"]), str(t["cmd"]))
                            for t in raw["timed"]),
                raw=raw,
            )
        except (ValueError, KeyError, TypeError) as error:
            raise ValueError(f"unexpected control/state {text!r}: {error}") from None
