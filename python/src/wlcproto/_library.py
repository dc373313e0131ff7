# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Finding the shared library and declaring the C signature of every call."""

from __future__ import annotations

import ctypes
import functools
import os
import threading
from typing import Any, Callable, Sequence

# The development name first (what a build tree and a -dev install have),
# then the SONAME (all a runtime-only install has).
LIBRARY_NAMES = ("libwlcproto_aidl-default.so", "libwlcproto_aidl-default.so.0")

# A path to load instead of searching, for instance a build tree's library.
LIBRARY_ENV = "WLCPROTO_LIBRARY"

_u8 = ctypes.c_uint8
_u8p = ctypes.POINTER(ctypes.c_uint8)
_status = ctypes.c_int32


class FwUpdateData(ctypes.Structure):
    """The C layout of FwUpdateData: six byte values, then six word values."""

    _fields_ = [("bytes", ctypes.c_uint8 * 6), ("words", ctypes.c_int32 * 6)]


# name: (restype, argtypes), in the order of the header.
PROTOTYPES: dict[str, tuple[Any, Sequence[Any]]] = {
    "initWlcProto": (ctypes.c_int32, ()),
    "crc8": (_u8, (_u8, _u8p, ctypes.c_uint32)),
    "getPacketTlv": (
        _status,
        (_u8p, ctypes.c_size_t, _u8, ctypes.POINTER(_u8p), ctypes.POINTER(_u8)),
    ),
    "sendPropRequest": (
        _status,
        (_u8, _u8p, ctypes.c_size_t, _u8p, ctypes.POINTER(ctypes.c_size_t), ctypes.c_int32),
    ),
    "sendBidiRequest": (
        _status,
        (_u8, _u8p, ctypes.c_size_t, _u8p, ctypes.POINTER(ctypes.c_size_t)),
    ),
    "sendWpcAuthRequest": (
        _status,
        (ctypes.c_int32, _u8p, ctypes.c_size_t, _u8p, ctypes.POINTER(ctypes.c_size_t),
         ctypes.c_int32),
    ),
    "setAuthStart": (_status, ()),
    "isDevicePresent": (_status, (ctypes.POINTER(_u8), ctypes.POINTER(ctypes.c_uint32))),
    "getPTMC": (_status, (ctypes.POINTER(ctypes.c_uint32),)),
    "setQiId": (_status, (ctypes.c_uint16,)),
    "getWLCAlignment": (
        _status,
        (ctypes.POINTER(_u8), ctypes.POINTER(ctypes.c_int8), ctypes.POINTER(ctypes.c_int32),
         ctypes.POINTER(ctypes.c_int32)),
    ),
    "setFeature": (_status, (ctypes.c_uint64, ctypes.c_uint64)),
    "getFeature": (_status, (ctypes.c_uint64, ctypes.POINTER(ctypes.c_uint64))),
    "getWlcInfo": (_status, (ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32))),
    "getFanLevelHint": (_status, (ctypes.POINTER(ctypes.c_int32),)),
    "uploadFwUpdateData": (_status, (ctypes.POINTER(FwUpdateData), ctypes.c_uint32)),
}


# Every call into the library holds this lock. The library keeps its state
# (the sequence number, the pacing deadline) in the process, unguarded, and
# expects one call at a time; ctypes lets other threads run during a call,
# so without the lock two threads' requests interleave on the driver and
# each can read the other's answer.
CALL_LOCK = threading.RLock()


class SerialisedLibrary:
    """The library's functions, each called under :data:`CALL_LOCK`."""

    def __init__(self, handle: ctypes.CDLL) -> None:
        self.handle = handle
        self._functions: dict[str, Callable[..., Any]] = {}
        for name in PROTOTYPES:
            self._functions[name] = _serialised(getattr(handle, name))

    def __getattr__(self, name: str) -> Callable[..., Any]:
        try:
            return self._functions[name]
        except KeyError:
            raise AttributeError(name) from None


def _serialised(function: Callable[..., Any]) -> Callable[..., Any]:
    def call(*args: Any) -> Any:
        with CALL_LOCK:
            return function(*args)

    return call


class LibraryNotFoundError(OSError):
    """The shared library could not be loaded."""


def search_order(variable: str, names: Sequence[str]) -> list[str]:
    """What a loader tries, in order: the path in ``variable`` alone when it
    is set, else ``names`` (the development name, then the SONAME)."""
    override = os.environ.get(variable)
    if override:
        return [override]
    return list(names)


def load(what: str, variable: str, names: Sequence[str],
         prototypes: dict[str, tuple[Any, Sequence[Any]]], use_errno: bool = False) -> ctypes.CDLL:
    """The first of :func:`search_order` that loads, with restype and
    argtypes set for each of ``prototypes``; a library that lacks one is
    refused by name. ``what`` names the library in the error."""
    errors = []
    for name in search_order(variable, names):
        try:
            handle = ctypes.CDLL(name, use_errno=use_errno)
        except OSError as error:
            errors.append(str(error))
            continue
        for function, (restype, argtypes) in prototypes.items():
            try:
                call = getattr(handle, function)
            except AttributeError:
                raise LibraryNotFoundError(f"{name} does not export {function}") from None
            call.restype = restype
            call.argtypes = list(argtypes)
        return handle
    raise LibraryNotFoundError(
        f"cannot load the {what} (" + "; ".join(errors) + f"); install it or set {variable} to its path"
    )


def candidates() -> list[str]:
    """What :func:`library` tries to load, in order."""
    return search_order(LIBRARY_ENV, LIBRARY_NAMES)


@functools.lru_cache(maxsize=None)
def library() -> SerialisedLibrary:
    """The loaded library, with restype and argtypes set for every call, and
    every call serialised with the calls of other threads.

    Loaded on first use, so that ``import wlcproto`` (and the simulator part
    alone) works where the library is not installed.
    """
    return SerialisedLibrary(load("wlcproto library", LIBRARY_ENV, LIBRARY_NAMES, PROTOTYPES))
