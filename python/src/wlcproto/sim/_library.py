# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Finding the test bed core (libwlcsim_testbed) and declaring the C
signature of every call of wlcsim/testbed_core.h."""

from __future__ import annotations

import ctypes
import functools
from typing import Any, Optional, Sequence

from .._library import load, search_order

# The development name first (a build tree, a -dev install), then the SONAME.
LIBRARY_NAMES = ("libwlcsim_testbed.so", "libwlcsim_testbed.so.0")

# A path to load instead of searching, for instance a build tree's
# build/libs/testbed/libwlcsim_testbed.so.
LIBRARY_ENV = "WLCSIM_TESTBED_LIBRARY"

_str = ctypes.c_char_p  # a const char * of the test bed's: copied, never freed
_owned = ctypes.c_void_p  # a malloc'd char *: copied, then wlcsim_tb_string_free
_tb = ctypes.c_void_p  # struct wlcsim_tb *
_trace = ctypes.c_void_p  # struct wlcsim_tb_trace *
_size = ctypes.c_size_t
_int = ctypes.c_int


class Options(ctypes.Structure):
    """struct wlcsim_tb_options."""

    _fields_ = [
        ("wlcsim", _str),
        ("scenario_json", _str),
        ("scenario_file", _str),
        ("args", ctypes.POINTER(_str)),
        ("n_args", _size),
        ("export_environment", _int),
        ("mount_timeout_ms", _int),
    ]


class Event(ctypes.Structure):
    """struct wlcsim_tb_event: one trace line as the core decoded it."""

    _fields_ = [
        ("is_event", _int),
        ("ts_ns", ctypes.c_longlong),
        ("ev", _str),
        ("attr", _str),
        ("path", _str),
        ("hex", _str),
        ("bytes", ctypes.POINTER(ctypes.c_uint8)),
        ("n_bytes", _size),
        ("has_bytes", _int),
        ("data", _str),
        ("error", _str),
        ("mode", _str),
        ("what", _str),
        ("cmd", _str),
        ("ok", _int),
        ("spurious", _int),
        ("changed", _int),
        ("fh", ctypes.c_longlong),
        ("offset", ctypes.c_longlong),
        ("result", ctypes.c_longlong),
        ("pid", ctypes.c_longlong),
        ("step", ctypes.c_longlong),
        ("line", ctypes.c_longlong),
        ("expected", _str),
        ("got", _str),
        ("json", _str),
    ]


class TableEntry(ctypes.Structure):
    """struct wlcsim_tb_table_entry: a fault or a quirk."""

    _fields_ = [("name", _str), ("arguments", _str), ("about", _str)]


# void (*removed)(const char *dir, void *context)
REMOVED = ctypes.CFUNCTYPE(None, _str, ctypes.c_void_p)

_event_p = ctypes.POINTER(Event)
_entry_p = ctypes.POINTER(TableEntry)

# name: (restype, argtypes), in the order of the header.
PROTOTYPES: dict[str, tuple[Any, Sequence[Any]]] = {
    "wlcsim_tb_options_init": (None, (ctypes.POINTER(Options),)),
    "wlcsim_tb_fuse_available": (_int, ()),
    "wlcsim_tb_new": (_tb, ()),
    "wlcsim_tb_free": (None, (_tb,)),
    "wlcsim_tb_start": (_int, (_tb, ctypes.POINTER(Options))),
    "wlcsim_tb_remove_stale_directories": (_size, (_str, REMOVED, ctypes.c_void_p)),
    "wlcsim_tb_stop": (_int, (_tb, _int)),
    "wlcsim_tb_last_exit_status": (_int, (_tb,)),
    "wlcsim_tb_exited_cleanly": (_int, (_tb,)),
    "wlcsim_tb_running": (_int, (_tb,)),
    "wlcsim_tb_pid": (_int, (_tb,)),  # pid_t
    "wlcsim_tb_error": (_str, (_tb,)),
    "wlcsim_tb_log": (_owned, (_tb,)),
    "wlcsim_tb_mount_point": (_str, (_tb,)),
    "wlcsim_tb_device_dir": (_str, (_tb,)),
    "wlcsim_tb_power_supply_dir": (_str, (_tb,)),
    "wlcsim_tb_battery_dir": (_str, (_tb,)),
    "wlcsim_tb_trace_path": (_str, (_tb,)),
    "wlcsim_tb_environment": (_int, (_tb, _size, ctypes.POINTER(_str), ctypes.POINTER(_str))),
    "wlcsim_tb_export_environment": (_int, (_tb,)),
    "wlcsim_tb_path": (_owned, (_tb, _str)),
    "wlcsim_tb_command": (_int, (_tb, _str, ctypes.POINTER(_owned))),
    "wlcsim_tb_read": (_owned, (_tb, _str, ctypes.POINTER(_size))),
    "wlcsim_tb_state_json": (_owned, (_tb,)),
    "wlcsim_tb_trace_read": (_trace, (_tb, _size)),
    "wlcsim_tb_trace_read_file": (_trace, (_str, _size)),
    "wlcsim_tb_trace_parse": (_trace, (_str, _size)),
    "wlcsim_tb_trace_count": (_size, (_trace,)),
    "wlcsim_tb_trace_event": (_event_p, (_trace, _size)),
    "wlcsim_tb_trace_free": (None, (_trace,)),
    "wlcsim_tb_trace_mark": (_size, (_tb,)),
    "wlcsim_tb_wait_for": (_int, (_tb, _str, _str, _size, _int, ctypes.POINTER(_size))),
    "wlcsim_tb_fault_count": (_size, ()),
    "wlcsim_tb_fault": (_entry_p, (_size,)),
    "wlcsim_tb_quirk_count": (_size, ()),
    "wlcsim_tb_quirk": (_entry_p, (_size,)),
    "wlcsim_tb_string_free": (None, (_owned,)),
}


def candidates() -> list[str]:
    """What :func:`library` tries to load, in order."""
    return search_order(LIBRARY_ENV, LIBRARY_NAMES)


@functools.lru_cache(maxsize=None)
def library() -> ctypes.CDLL:
    """The loaded test bed core, with restype and argtypes set for every call.

    Loaded on first use, so that ``import wlcproto.sim`` works where the
    core is not installed.
    """
    return load("wlcsim test bed library", LIBRARY_ENV, LIBRARY_NAMES, PROTOTYPES, use_errno=True)


def text(value: Optional[bytes]) -> str:
    """A const char * of the core's as text (bytes that are not UTF-8 kept
    as surrogate escapes, as file names are)."""
    return "" if value is None else value.decode("utf-8", "surrogateescape")


def take(pointer: Optional[int], length: Optional[int] = None) -> Optional[bytes]:
    """The bytes of a char * the core allocated (``length`` of them, else up
    to its NUL), which is freed; None for NULL."""
    if pointer is None:
        return None
    try:
        return ctypes.string_at(pointer) if length is None else ctypes.string_at(pointer, length)
    finally:
        library().wlcsim_tb_string_free(pointer)
