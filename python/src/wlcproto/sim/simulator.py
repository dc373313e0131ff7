# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""A wlcsim driver simulator mounted in a fresh temporary directory, run by
the test bed core (libwlcsim_testbed): this module checks Python's
arguments and gives the core's calls their Python types."""

from __future__ import annotations

import contextlib
import ctypes
import dataclasses
import errno
import json
import os
import shutil
import signal
import sys
import threading
import weakref
from pathlib import Path
from types import TracebackType
from typing import Any, Iterator, Literal, Mapping, Optional, Sequence, Type, Union

from . import _library
from ._library import take, text
from .state import State
from .trace import TraceEvent, snapshot

# Where to find the simulator when no path is given: this variable, then PATH.
WLCSIM_ENV = "WLCSIM"

# wlcsim's exit code when /dev/fuse is missing or not usable.
EXIT_NO_FUSE = 69

# Faults that take no argument, or an optional count (the spurious wakes and
# trailing bytes, see fault()).
FaultName = Literal[
    "txdone_never", "rxdone_never", "spurious_txdone", "spurious_rxdone", "bad_crc",
    "wrong_seq", "wrong_type", "bad_length", "trailing_bytes", "rxlen_excess", "rxlen_nodigits",
    "wpc_not_ready", "authstart_busy",
]

PathLike = Union[str, "os.PathLike[str]"]
Scenario = Union[PathLike, Mapping[str, Any]]


class SimulatorError(RuntimeError):
    """The simulator could not be started, or stopped with a failure."""


class TraceTimeout(SimulatorError):
    """An awaited trace event did not come: the time-out passed, or the
    simulator ended first (see Simulator.wait_for())."""


class FuseUnavailable(SimulatorError):
    """/dev/fuse is missing or not usable, so nothing can be mounted here."""


class CommandRefused(SimulatorError):
    """The simulator refused a control command (the control file's EINVAL)."""

    def __init__(self, command: str, reason: str) -> None:
        self.command = command
        self.reason = reason
        super().__init__(f"wlcsim refused {command!r}: {reason}")


@dataclasses.dataclass(frozen=True)
class TableEntry:
    """A fault (``fault NAME ARGUMENTS``) or a quirk (``--quirk NAME``) of the
    simulator, and what it does."""

    name: str
    arguments: str
    about: str


def fault_table() -> tuple[TableEntry, ...]:
    """The simulator's faults, as ``wlcsim --list-faults`` lists them."""
    core = _library.library()
    return tuple(_entry(core.wlcsim_tb_fault(i)) for i in range(core.wlcsim_tb_fault_count()))


def quirk_table() -> tuple[TableEntry, ...]:
    """The simulator's driver quirks, as ``wlcsim --list-quirks`` lists them."""
    core = _library.library()
    return tuple(_entry(core.wlcsim_tb_quirk(i)) for i in range(core.wlcsim_tb_quirk_count()))


def _entry(entry: Any) -> TableEntry:
    row = entry.contents
    return TableEntry(text(row.name), text(row.arguments), text(row.about))


def fuse_available() -> bool:
    """Whether a simulator can be mounted here: ``$WLCSIM_FUSE_DEVICE``, else
    /dev/fuse, exists."""
    return bool(_library.library().wlcsim_tb_fuse_available())


def find_wlcsim(path: Optional[PathLike] = None) -> str:
    """The simulator to run: ``path``, else ``$WLCSIM``, else ``wlcsim`` on PATH.

    A name without a slash is looked up on PATH; a path is made absolute.
    """
    chosen = os.fspath(path) if path is not None else os.environ.get(WLCSIM_ENV)
    if not chosen:
        chosen = "wlcsim"
    elif os.sep in chosen:
        # Resolved now: a test may change the working directory later.
        if not os.access(chosen, os.X_OK) or os.path.isdir(chosen):
            raise SimulatorError(f"{chosen}: not an executable wlcsim")
        return os.path.abspath(chosen)
    found = shutil.which(chosen)
    if found is None:
        raise SimulatorError(f"{chosen} not found on PATH; set {WLCSIM_ENV} to its path")
    return found


class Simulator:
    """A running wlcsim, mounted in a fresh temporary directory
    (``$TMPDIR/wlcsim-testbed-XXXXXX``).

    Starts in the constructor (from ``scenario``, a scenario file or the
    same object as a mapping, when given) and is stopped and removed by
    :meth:`close`, or by leaving the ``with`` block; a simulator that is
    never closed is stopped when it is garbage-collected or the interpreter
    exits, and it stops by itself when the process that started it dies.
    That parent-death signal follows the thread that started it: start a
    simulator from a thread that outlives it (the main thread, as pytest
    does). The trace is always recorded; ``args`` are more command-line
    arguments for wlcsim.

    ``dev_dir``, ``psp_dir`` and ``batt_dir`` are the three directories the
    library is pointed at (``wlcproto.init(**sim.dirs)``, or
    ``sim.environment`` for another process).

    Calls from several threads take turns (the core serves one at a time);
    a :meth:`wait_for` holds the others until it returns.
    """

    def __init__(
        self,
        scenario: Optional[Scenario] = None,
        *,
        wlcsim: Optional[PathLike] = None,
        verbose: bool = False,
        args: Sequence[str] = (),
        start_timeout: float = 10.0,
    ) -> None:
        program = find_wlcsim(wlcsim)
        core = _library.library()
        self.returncode: Optional[int] = None
        self._log = ""
        self._lock = threading.RLock()
        self._tb = core.wlcsim_tb_new()
        if not self._tb:
            raise MemoryError("wlcsim_tb_new")
        self._finalizer = weakref.finalize(self, core.wlcsim_tb_free, self._tb)
        options = _library.Options()
        core.wlcsim_tb_options_init(ctypes.byref(options))
        options.wlcsim = os.fsencode(program)
        if isinstance(scenario, Mapping):
            options.scenario_json = json.dumps(scenario).encode()
        elif scenario is not None:
            options.scenario_file = os.fsencode(scenario)
        words = [os.fsencode(a) for a in (["--verbose"] if verbose else []) + list(args)]
        argv = (ctypes.c_char_p * max(len(words), 1))()
        for i, word in enumerate(words):
            argv[i] = word
        options.args, options.n_args = ctypes.cast(argv, ctypes.POINTER(ctypes.c_char_p)), len(words)
        options.export_environment = 0
        options.mount_timeout_ms = min(max(round(start_timeout * 1000), 0), 2**31 - 1)
        if core.wlcsim_tb_start(self._tb, ctypes.byref(options)) != 0:
            exited = ctypes.get_errno() == errno.ESRCH  # before it mounted
            error = text(core.wlcsim_tb_error(self._tb))
            status = core.wlcsim_tb_last_exit_status(self._tb)
            log = (take(core.wlcsim_tb_log(self._tb)) or b"").decode(errors="replace").strip()
            self._finalizer()
            if not exited or status == -1:
                raise SimulatorError(error)
            code = os.waitstatus_to_exitcode(status)
            message = f"wlcsim exited with {code}: {log}"
            raise FuseUnavailable(message) if code == EXIT_NO_FUSE else SimulatorError(message)
        # Kept after close(), when the core no longer has them.
        self.mount_point = Path(os.fsdecode(core.wlcsim_tb_mount_point(self._tb)))
        self.root = self.mount_point.parent
        self.trace_path = Path(os.fsdecode(core.wlcsim_tb_trace_path(self._tb)))
        self.dev_dir = Path(os.fsdecode(core.wlcsim_tb_device_dir(self._tb)))
        self.psp_dir = Path(os.fsdecode(core.wlcsim_tb_power_supply_dir(self._tb)))
        self.batt_dir = Path(os.fsdecode(core.wlcsim_tb_battery_dir(self._tb)))
        self.environment: dict[str, str] = {}
        name, value = ctypes.c_char_p(), ctypes.c_char_p()
        while core.wlcsim_tb_environment(self._tb, len(self.environment), ctypes.byref(name),
                                         ctypes.byref(value)) == 0:
            self.environment[text(name.value)] = text(value.value)

    # -- life cycle ---------------------------------------------------------

    def close(self) -> None:
        """Stop the simulator, unmount it and remove its directory.

        Safe to call more than once. Raises SimulatorError when the
        simulator had already ended with a failure (its log in the message).
        """
        with self._lock:
            if not self._finalizer.alive:
                return
            core = _library.library()
            core.wlcsim_tb_stop(self._tb, signal.SIGTERM)
            status = core.wlcsim_tb_last_exit_status(self._tb)
            self._log = self.log()
            self._finalizer()
        self.returncode = None if status == -1 else os.waitstatus_to_exitcode(status)
        if self.returncode not in (0, None):
            raise SimulatorError(f"wlcsim exited with {self.returncode}: {self._log.strip()}")

    def __enter__(self) -> Simulator:
        return self

    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.close()

    @property
    def running(self) -> bool:
        """True while the simulator runs and is not closed."""
        with self._lock:
            return self._finalizer.alive and _library.library().wlcsim_tb_running(self._tb) != 0

    @property
    def pid(self) -> Optional[int]:
        """The simulator's process id; None once it is stopped."""
        with self._lock:
            pid = _library.library().wlcsim_tb_pid(self._tb) if self._finalizer.alive else -1
        return None if pid < 0 else int(pid)

    @property
    def dirs(self) -> dict[str, str]:
        """The three directories by the names of ``wlcproto.init``'s arguments."""
        return {"dev_dir": str(self.dev_dir), "psp_dir": str(self.psp_dir),
                "batt_dir": str(self.batt_dir)}

    # -- control file ---------------------------------------------------------

    def control(self, command: str) -> None:
        """Carry out one control-file command (see wlcsim's README).

        Raises CommandRefused, with the simulator's reason, when it refuses
        the command, and ValueError for text that is not one command line.
        """
        if "\n" in command or not command.strip():
            raise ValueError(f"one control command is needed, not {command!r}")
        reason = ctypes.c_void_p()
        with self._core() as (core, tb):
            result = core.wlcsim_tb_command(tb, command.encode(), ctypes.byref(reason))
            refusal = take(reason.value)
            if result == 1:
                raise CommandRefused(command, text(refusal) or "refused")
            if result != 0:
                raise self._error(core, tb, "control")

    @property
    def state(self) -> State:
        """The current settings and counters (a fresh read of control/state)."""
        with self._core() as (core, tb):
            state = take(core.wlcsim_tb_state_json(tb))
            if state is None:
                raise self._error(core, tb, "control/state")
        return State.parse(state.decode(errors="replace"))

    def trace(self, ev: Optional[str] = None, attr: Optional[str] = None,
              from_mark: int = 0) -> list[TraceEvent]:
        """The events traced so far, optionally only those of a kind and
        attribute, and only those after ``from_mark`` (see trace_mark());
        none once the simulator is closed."""
        _number("from_mark", from_mark, 0, sys.maxsize)
        with self._lock:
            if not self._finalizer.alive:
                return []
            events = snapshot(_library.library().wlcsim_tb_trace_read(self._tb, from_mark),
                              from_mark, str(self.trace_path)).events
        return [e for e in events if (ev is None or e.ev == ev) and (attr is None or e.attr == attr)]

    def wait_for(self, ev: str, attr: Optional[str] = None, from_mark: int = 0,
                 timeout: float = 5.0) -> TraceEvent:
        """Wait for the first event of kind ``ev`` (and of ``attr``, when
        given) after ``from_mark`` and return it: at once when it is traced
        already, else as soon as it is. Raises TraceTimeout when none comes
        within ``timeout`` seconds (``no "poll" event on txdone in the trace
        within 5000 ms``) or when the simulator ends first (``...in the
        trace: wlcsim ended first: `` and its log)."""
        _number("from_mark", from_mark, 0, sys.maxsize)
        timeout_ms = min(max(round(timeout * 1000), 0), 2**31 - 1)
        line = ctypes.c_size_t()
        with self._core() as (core, tb):
            if core.wlcsim_tb_wait_for(tb, ev.encode(), (attr or "").encode(), from_mark,
                                       timeout_ms, ctypes.byref(line)) != 0:
                if ctypes.get_errno() in (errno.ETIMEDOUT, errno.ESRCH):
                    raise TraceTimeout(text(core.wlcsim_tb_error(tb)))
                raise self._error(core, tb, "trace")
            found = snapshot(core.wlcsim_tb_trace_read(tb, line.value), line.value,
                             str(self.trace_path)).events
        return next(e for e in found if e.ev == ev and (not attr or e.attr == attr))

    def trace_mark(self) -> int:
        """A mark of the trace so far (the lines traced), for
        ``trace(from_mark=...)`` and ``wait_for(from_mark=...)``."""
        with self._lock:
            alive = self._finalizer.alive
            return int(_library.library().wlcsim_tb_trace_mark(self._tb)) if alive else 0

    def path(self, attr: str) -> Path:
        """The file of an attribute by its control-file name (``txlen``,
        ``serial_number``, ``battery/fan_level``)."""
        with self._core() as (core, tb):
            path = take(core.wlcsim_tb_path(tb, attr.encode()))
            if path is None:
                raise self._error(core, tb, attr)
        return Path(os.fsdecode(path))

    def read(self, attr: str) -> str:
        """What ``attr`` reads now, as any reader would see it (traced)."""
        length = ctypes.c_size_t()
        with self._core() as (core, tb):
            data = core.wlcsim_tb_read(tb, attr.encode(), ctypes.byref(length))
            if not data:
                raise self._error(core, tb, attr)
            return (take(data, length.value) or b"").decode(errors="surrogateescape")

    def writes(self, attr: str) -> list[bytes]:
        """The bytes of every store to ``attr`` that the simulator took, in order."""
        return [e.content or b"" for e in self.trace("write", attr) if "result" in e.fields]

    def log(self) -> str:
        """What the simulator printed on stderr (refused commands, errors);
        after close(), all of it."""
        with self._lock:
            if not self._finalizer.alive:
                return self._log
            log = take(_library.library().wlcsim_tb_log(self._tb))
        return (log or b"").decode(errors="replace")

    # -- typed commands ------------------------------------------------------

    def fault(self, name: FaultName, count: Optional[int] = None) -> None:
        """Switch a fault on; ``count`` for those that take one (spurious
        wakes, trailing bytes, rxlen excess)."""
        self._fault_with_number(name, "count", count)

    def fault_once(self, fault: str) -> None:
        """Switch a fault on for its next use only: ``fault`` in the words after
        ``fault`` (``"bad_crc"``, ``"refuse txlen EBUSY"``, ``"error_frame 5"``)."""
        self.control(f"fault once {fault}")

    def fault_times(self, times: int, fault: str) -> None:
        """Switch a fault on for its next ``times`` uses (see fault_once())."""
        self.control(f"fault times {_number('times', times, 1, 1000000)} {fault}")

    def wrong_type(self, type: Optional[int] = None) -> None:
        """Answer with another frame type: ``type``, or the request's + 1."""
        self._fault_with_number("wrong_type", "type", type)

    def spurious(self, flag: Literal["txdone", "rxdone"], wakes: int = 1) -> None:
        """Wake ``flag``'s pollers ``wakes`` times while it still reads 0."""
        if flag not in ("txdone", "rxdone"):
            raise ValueError(f'flag must be "txdone" or "rxdone", not {flag!r}')
        self._fault_with_number(f"spurious_{flag}", "wakes", wakes)

    def trailing_bytes(self, count: int = 2) -> None:
        """Put ``count`` bytes 0xee after the answer frame's CRC."""
        self._fault_with_number("trailing_bytes", "count", count)

    def rxlen_excess(self, extra: int = 1) -> None:
        """Make rxlen announce ``extra`` bytes more than rxdata holds."""
        self._fault_with_number("rxlen_excess", "extra", extra)

    def refuse(self, attr: str, error: Union[str, int] = "EIO") -> None:
        """Make every write to ``attr`` fail with ``error`` (a name or a number)."""
        self.control(f"fault refuse {attr} {error}")

    def missing(self, attr: str) -> None:
        """Make ``attr`` disappear from its directory (ENOENT)."""
        self.control(f"fault missing {attr}")

    def error_frame(self, code: int) -> None:
        """Answer framed requests with an error frame carrying ``code`` (0..255)."""
        self.control(f"fault error_frame {_number('code', code, 0, 255)}")

    def clear(self, name: Optional[str] = None, attr: Optional[str] = None) -> None:
        """Clear every fault, or the one named (``clear("refuse", "txlen")``)."""
        words = ["clear"] + [w for w in (name, attr) if w is not None]
        self.control(" ".join(words))

    def set(self, attr: str, text: str) -> None:
        """Make ``attr`` read ``text`` followed by a line end."""
        self.control(f"set {attr} {text}")

    def set_raw(self, attr: str, data: bytes) -> None:
        """Make ``attr`` read exactly ``data`` (empty: an empty attribute)."""
        self.control(f"setraw {attr} {_hex('data', data)}".rstrip())

    def notify(self, attr: str) -> None:
        """Wake ``attr``'s pollers without changing its value."""
        self.control(f"notify {attr}")

    def delay_txdone(self, ms: int) -> None:
        """Raise txdone ``ms`` after the txlen write."""
        self.control(f"delay txdone {_number('ms', ms, 0, MAX_DELAY_MS)}")

    def delay_rxdone(self, ms: int) -> None:
        """Raise rxdone (with the answer) ``ms`` after txdone rose."""
        self.control(f"delay rxdone {_number('ms', ms, 0, MAX_DELAY_MS)}")

    def reply(self, type: Union[int, Literal["*"]], payload: bytes) -> None:
        """Answer framed requests of ``type`` (or ``"*"``: all others) with ``payload``."""
        self.control(f"reply {_frame_type(type)} {_hex('payload', payload, 255)}".rstrip())

    def replies(self, type: Union[int, Literal["*"]], *payloads: bytes) -> None:
        """Answer framed requests of ``type`` with ``payloads``, one per answered
        request in order; the last one repeats."""
        words = [_hex(f"payloads[{i}]", p, 255) for i, p in enumerate(payloads)]
        if not words or (len(words) > 1 and not all(words)):
            raise ValueError("replies needs one or more payloads, empty only alone")
        self.control(f"reply {_frame_type(type)} " + " ".join(words))

    def reply_echo(self, type: Union[int, Literal["*"]] = "*") -> None:
        """Echo requests of ``type`` again (``"*"``: drop every reply)."""
        self.control(f"reply {_frame_type(type)} echo")

    def auth_replies(self, *answers: bytes) -> None:
        """Answer authentication messages with ``answers`` in order; the last repeats."""
        words = [_hex(f"answers[{i}]", a) for i, a in enumerate(answers)]
        if not words or not all(words):
            raise ValueError("auth_replies needs one or more non-empty answers")
        self.control("auth_reply " + " ".join(words))

    def auth_reply_echo(self) -> None:
        """Echo authentication messages again."""
        self.control("auth_reply echo")

    def at(self, ms: int, command: str) -> None:
        """Run ``command`` (any control command) ``ms`` milliseconds from now;
        the simulator checks it at once."""
        self.control(f"at {_number('ms', ms, 0, MAX_AT_MS)}ms {command}")

    def at_cancel(self) -> None:
        """Drop every timed command not yet run."""
        self.control("at cancel")

    def reset(self) -> None:
        """Back to the start-up state: values, faults, delays, replies, counters."""
        self.control("reset")

    # -- internals ----------------------------------------------------------

    def _fault_with_number(self, fault: str, name: str, value: Optional[int]) -> None:
        if value is None:
            self.control(f"fault {fault}")
            return
        low, high = _FAULT_COUNTS.get(fault, (0, 1_000_000))
        self.control(f"fault {fault} {_number(name, value, low, high)}")

    @contextlib.contextmanager
    def _core(self) -> Iterator[tuple[ctypes.CDLL, int]]:
        """The core and this simulator's handle, one thread at a time."""
        with self._lock:
            if not self._finalizer.alive:
                raise SimulatorError("the simulator is closed")
            yield _library.library(), self._tb

    @staticmethod
    def _error(core: ctypes.CDLL, tb: int, what: str) -> OSError:
        code = ctypes.get_errno()
        return OSError(code, text(core.wlcsim_tb_error(tb)) or os.strerror(code), what)


# What the simulator accepts (see wlcsim(1)); checked here so that a wrong
# argument is a TypeError or ValueError that names it, never a value cut or
# reformatted on its way into a command.
MAX_DELAY_MS = 600_000
MAX_AT_MS = 3_600_000
_FAULT_COUNTS = {
    "spurious_txdone": (1, 1000), "spurious_rxdone": (1, 1000), "wrong_type": (0, 31),
    "trailing_bytes": (1, 512), "rxlen_excess": (1, 60000), "error_frame": (0, 255),
}


def _number(name: str, value: int, low: int, high: int) -> int:
    """``value`` as an int in ``low..high``; TypeError or ValueError naming ``name``."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an integer {low}..{high}, not {type(value).__name__} "
                        f"{value!r}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be {low}..{high}, not {value}")
    return value


def _frame_type(value: Union[int, str]) -> str:
    """A reply's frame type: an int 0..31 or ``"*"``."""
    if value == "*":
        return "*"
    if isinstance(value, str):
        raise ValueError(f"type must be 0..31 or \"*\", not {value!r}")
    return str(_number("type", value, 0, 31))


def _hex(name: str, data: bytes, most: Optional[int] = None) -> str:
    """``data`` (bytes, bytearray or memoryview) as hex digits, at most ``most`` bytes."""
    if not isinstance(data, (bytes, bytearray, memoryview)):
        hint = " (bytes.fromhex() reads hex text)" if isinstance(data, str) else ""
        raise TypeError(f"{name} must be bytes, not {type(data).__name__}{hint}")
    raw = bytes(data)
    if most is not None and len(raw) > most:
        raise ValueError(f"{name} must be at most {most} bytes, not {len(raw)}")
    return raw.hex()


def remove_stale_directories(base: Optional[str] = None) -> list[Path]:
    """Remove the simulator directories under ``base`` (default: ``$TMPDIR``,
    else /tmp, where they are made) that this user's dead processes left
    behind, unmounting what is still mounted there; returns those removed.

    A directory counts as left behind when nobody holds its owner lock.
    One without a lock file (being made right now, or by an older version)
    is left alone, and so is one holding files a simulator does not make.
    """
    removed: list[Path] = []
    note = _library.REMOVED(lambda path, _: removed.append(Path(os.fsdecode(path))))
    _library.library().wlcsim_tb_remove_stale_directories(
        None if base is None else os.fsencode(base), note, None)
    return sorted(removed)
