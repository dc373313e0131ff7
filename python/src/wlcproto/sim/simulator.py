# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""A wlcsim driver simulator mounted in a fresh temporary directory."""

from __future__ import annotations

import contextlib
import ctypes
import errno
import fcntl
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import weakref
from pathlib import Path
from types import TracebackType
from typing import IO, Any, Literal, Mapping, Optional, Sequence, Type, Union

from .state import State
from .trace import TraceEvent, read_trace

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

# Each simulator's directory: TMPDIR/wlcsim-testbed-XXXXXX, the names the C++
# test bed uses too. Its owner holds an flock on OWNER_LOCK in it while it
# lives; a directory whose lock is free was left by a process that died (a
# killed test run) and is removed, its mount unmounted, when the next
# simulator starts.
DIRECTORY_PREFIX = "wlcsim-testbed-"
OWNER_LOCK = "owner.lock"
_DIRECTORY_FILES = ("trace.jsonl", "wlcsim.log", "scenario.json", OWNER_LOCK)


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
    """A running wlcsim, mounted in a fresh temporary directory.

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
        base = tempfile.gettempdir()
        remove_stale_directories(base)
        self.root, owner_lock = _owned_directory(base)
        self.mount_point = self.root / "mnt"
        self.trace_path = self.root / "trace.jsonl"
        self.log_path = self.root / "wlcsim.log"
        self.mount_point.mkdir()
        self.returncode: Optional[int] = None
        log = open(self.log_path, "wb")
        command = [program, str(self.mount_point), "--trace", str(self.trace_path)]
        if scenario is not None:
            command += ["--scenario", self._scenario_file(scenario)]
        if verbose:
            command.append("--verbose")
        command += list(args)
        try:
            # A session of its own: a terminal's Ctrl-C reaches the caller,
            # whose clean-up then stops the simulator in order.
            self._process: subprocess.Popen[bytes] = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True, preexec_fn=_stop_with_parent,
            )
        except BaseException:
            log.close()
            shutil.rmtree(self.root, ignore_errors=True)
            os.close(owner_lock)
            raise
        self._finalizer = weakref.finalize(
            self, _stop, self._process, self.mount_point, self.root, log, owner_lock
        )
        try:
            self._wait_until_mounted(start_timeout)
        except BaseException:
            self._finalizer()
            raise

    # -- life cycle ---------------------------------------------------------

    def close(self) -> None:
        """Stop the simulator, unmount it and remove its directory.

        Safe to call more than once. Raises SimulatorError when the
        simulator had already ended with a failure (its log in the message).
        """
        if not self._finalizer.alive:
            return
        log_text = self.log()
        self.returncode = self._finalizer()
        if self.returncode != 0:
            raise SimulatorError(f"wlcsim exited with {self.returncode}: {log_text.strip()}")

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
        return self._finalizer.alive and self._process.poll() is None

    # -- where it is --------------------------------------------------------

    @property
    def dev_dir(self) -> Path:
        """The driver's device directory (rxdata, txlen, alignment, ...)."""
        return self.mount_point / "wireless" / "device"

    @property
    def psp_dir(self) -> Path:
        """The wireless power-supply directory (serial_number)."""
        return self.mount_point / "wireless"

    @property
    def batt_dir(self) -> Path:
        """The battery power-supply directory (fan_level)."""
        return self.mount_point / "battery"

    @property
    def dirs(self) -> dict[str, str]:
        """The three directories by the names of ``wlcproto.init``'s arguments."""
        return {"dev_dir": str(self.dev_dir), "psp_dir": str(self.psp_dir),
                "batt_dir": str(self.batt_dir)}

    @property
    def environment(self) -> dict[str, str]:
        """The environment variables that point the library at this simulator."""
        return {
            "VENDOR_VELTRA_WLC_DEV_DIR": str(self.dev_dir),
            "VENDOR_VELTRA_WLC_PSP_DIR": str(self.psp_dir),
            "VENDOR_VELTRA_BATT_PSP_DIR": str(self.batt_dir),
        }

    # -- control file ---------------------------------------------------------

    def control(self, command: str) -> None:
        """Carry out one control-file command (see wlcsim's README).

        Raises CommandRefused, with the simulator's reason, when it refuses
        the command, and ValueError for text that is not one command line.
        """
        if "\n" in command or not command.strip():
            raise ValueError(f"one control command is needed, not {command!r}")
        data = (command + "\n").encode()
        fd = os.open(self.mount_point / "control" / "ctl", os.O_WRONLY | os.O_CLOEXEC)
        try:
            written = os.write(fd, data)
        except OSError as error:
            if error.errno != errno.EINVAL:
                raise
            raise CommandRefused(command, self._refusal(command)) from None
        finally:
            os.close(fd)
        if written != len(data):
            raise SimulatorError(f"control file took {written} of {len(data)} bytes")

    @property
    def state(self) -> State:
        """The current settings and counters (a fresh read of control/state)."""
        return State.parse((self.mount_point / "control" / "state").read_text())

    def trace(self, ev: Optional[str] = None, attr: Optional[str] = None,
              from_mark: int = 0) -> list[TraceEvent]:
        """The events traced so far, optionally only those of a kind and
        attribute, and only those after ``from_mark`` (see trace_mark())."""
        return [e for e in read_trace(self.trace_path)[from_mark:]
                if (ev is None or e.ev == ev) and (attr is None or e.attr == attr)]

    def wait_for(self, ev: str, attr: Optional[str] = None, from_mark: int = 0,
                 timeout: float = 5.0) -> TraceEvent:
        """Wait for the first event of kind ``ev`` (and of ``attr``, when
        given) after ``from_mark`` and return it: at once when it is traced
        already, else as soon as it is. Raises TraceTimeout when none comes
        within ``timeout`` seconds (``no "poll" event on txdone in the trace
        within 5000 ms``) or when the simulator ends first (``...in the
        trace: wlcsim ended first: `` and its log)."""
        what = f'no "{ev}" event' + (f" on {attr}" if attr else "") + " in the trace"
        deadline = time.monotonic() + timeout
        while True:
            # Asked before the trace is read, so that an event traced just
            # before the simulator ended is still found.
            ended = self._process.poll() is not None
            found = self.trace(ev, attr or None, from_mark)
            if found:
                return found[0]
            if ended:
                log = self.log().strip()
                raise TraceTimeout(f"{what}: wlcsim ended first" + (f": {log}" if log else ""))
            if time.monotonic() >= deadline:
                raise TraceTimeout(f"{what} within {round(timeout * 1000)} ms")
            time.sleep(0.002)

    def trace_mark(self) -> int:
        """A mark of the trace so far, for ``trace(from_mark=...)``."""
        return len(read_trace(self.trace_path))

    def path(self, attr: str) -> Path:
        """The file of an attribute by its control-file name (``txlen``,
        ``serial_number``, ``battery/fan_level``)."""
        if attr == "serial_number":
            return self.psp_dir / attr
        if attr.startswith("battery/"):
            return self.mount_point / attr
        return self.dev_dir / attr

    def read(self, attr: str) -> str:
        """What ``attr`` reads now, as any reader would see it (traced)."""
        return self.path(attr).read_text(errors="surrogateescape")

    def writes(self, attr: str) -> list[bytes]:
        """The bytes of every store to ``attr`` that the simulator took, in order."""
        return [e.content or b"" for e in self.trace("write", attr) if "result" in e.fields]

    def log(self) -> str:
        """What the simulator printed on stderr (refused commands, errors)."""
        try:
            return self.log_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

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

    def _scenario_file(self, scenario: Scenario) -> str:
        if isinstance(scenario, Mapping):
            path = self.root / "scenario.json"
            path.write_text(json.dumps(scenario))
            return str(path)
        return os.fspath(scenario)

    def _wait_until_mounted(self, timeout: float) -> None:
        deadline = time.monotonic() + timeout
        state = self.mount_point / "control" / "state"
        while True:
            code = self._process.poll()
            if code is not None:
                message = f"wlcsim exited with {code}: {self.log().strip()}"
                raise FuseUnavailable(message) if code == EXIT_NO_FUSE else SimulatorError(message)
            if os.path.ismount(self.mount_point) and state.exists():
                return
            if time.monotonic() > deadline:
                raise SimulatorError(f"wlcsim did not mount within {timeout} s: {self.log()}")
            time.sleep(0.005)

    def _refusal(self, command: str) -> str:
        for event in reversed(self.trace("control")):
            if event.get("cmd") == command.rstrip() and not event.get("ok"):
                return str(event.get("error", "refused"))
        return "refused"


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


def _stop_with_parent() -> None:
    # In the child before exec: SIGTERM when the parent dies, so a killed
    # test run does not leave a mount behind (wlcsim unmounts on SIGTERM).
    PR_SET_PDEATHSIG = 1
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


_libc = ctypes.CDLL(None, use_errno=True)


def _stop(process: subprocess.Popen[bytes], mount_point: Path, root: Path,
          log: IO[bytes], owner_lock: int) -> int:
    """Stop, reap and unmount; remove the directory once nothing is mounted.

    Returns the simulator's exit status (0 after a clean stop, negative for
    a signal), as subprocess reports it.
    """
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            _lazy_unmount(mount_point)
            process.kill()
            process.wait()
    # A simulator that died leaves its mount behind, answering ENOTCONN.
    if _mounted(mount_point):
        _lazy_unmount(mount_point)
    log.close()
    if not _mounted(mount_point):
        shutil.rmtree(root, ignore_errors=True)
    os.close(owner_lock)
    return process.returncode


def _owned_directory(base: str) -> tuple[Path, int]:
    """A fresh simulator directory under ``base`` and the descriptor that holds
    its owner lock. The lock file is named only once it is locked, so no
    other process sees it free while its owner lives."""
    root = Path(tempfile.mkdtemp(prefix=DIRECTORY_PREFIX, dir=base))
    unnamed = root / (OWNER_LOCK + ".new")
    fd = os.open(unnamed, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        os.rename(unnamed, root / OWNER_LOCK)
    except BaseException:
        os.close(fd)
        shutil.rmtree(root, ignore_errors=True)
        raise
    return root, fd


def remove_stale_directories(base: Optional[str] = None) -> list[Path]:
    """Remove the simulator directories under ``base`` (default: the
    temporary directory) that this user's dead processes left behind,
    unmounting what is still mounted there; returns those removed.

    A directory counts as left behind when nobody holds its owner lock.
    One without a lock file (being made right now, or by an older version)
    is left alone, and so is one holding files a simulator does not make.
    """
    removed: list[Path] = []
    base_dir = Path(base if base is not None else tempfile.gettempdir())
    try:
        candidates = sorted(base_dir.glob(DIRECTORY_PREFIX + "*"))
    except OSError:
        return removed
    for root in candidates:
        try:
            if not root.is_dir() or root.is_symlink() or root.stat().st_uid != os.getuid():
                continue
            fd = os.open(root / OWNER_LOCK, os.O_RDONLY | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            continue  # its owner is alive
        try:
            mount_point = root / "mnt"
            if _mounted(mount_point):
                _lazy_unmount(mount_point)
            with contextlib.suppress(OSError):
                mount_point.rmdir()
            for name in _DIRECTORY_FILES:
                with contextlib.suppress(OSError):
                    (root / name).unlink()
            root.rmdir()
            removed.append(root)
        except OSError:
            pass
        finally:
            os.close(fd)
    return removed


def _mounted(path: Path) -> bool:
    # /proc/self/mounts, not os.path.ismount: a mount whose simulator died
    # cannot be stat'ed, and ismount then says no.
    escaped = str(path).replace("\\", "\\134").replace(" ", "\\040").replace("\t", "\\011")
    with open("/proc/self/mounts", encoding="utf-8", errors="surrogateescape") as mounts:
        return any(line.split(" ")[1] == escaped for line in mounts)


def _lazy_unmount(mount_point: Path) -> None:
    subprocess.run(["fusermount3", "-u", "-z", str(mount_point)],
                   stdin=subprocess.DEVNULL, capture_output=True, check=False)
