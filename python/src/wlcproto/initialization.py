# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Set-up: where the driver's attribute files are."""

from __future__ import annotations

import os
from typing import Optional, Union

from . import _library
from .status import INIT_FAILED, WlcError

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# The environment variables the library reads its three directories from.
DEV_DIR_ENV = "VENDOR_VELTRA_WLC_DEV_DIR"
PSP_DIR_ENV = "VENDOR_VELTRA_WLC_PSP_DIR"
BATT_DIR_ENV = "VENDOR_VELTRA_BATT_PSP_DIR"

# The library takes at most this many bytes of each setting and drops
# the rest without a word; a longer directory is refused here instead.
MAX_DIR_LENGTH = 91


def init(
    dev_dir: Optional[PathLike] = None,
    psp_dir: Optional[PathLike] = None,
    batt_dir: Optional[PathLike] = None,
) -> None:
    """Point the library at the driver and build the path of every attribute.

    Sets the environment variables the library reads (``dev_dir``: the
    device directory with the driver's attributes, ``psp_dir``: the wireless
    power-supply directory with ``serial_number``, ``batt_dir``: the battery
    directory whose ``fan_level`` is used when the device directory has
    none), then calls ``initWlcProto()``. A directory left at None keeps what
    the environment holds (the library's default when unset). Touches no
    attribute except one existence test of ``fan_level`` in the device
    directory. A second call re-reads the settings and replaces every path;
    the sequence counter and the pacing deadline are not reset.

    A directory is a path: ``str``, ``bytes`` or ``os.PathLike`` (bytes are
    taken as the file system encodes them). Raises TypeError for anything
    else, ValueError for an empty directory, one with a NUL or one longer
    than 91 bytes (the library would cut it), each naming the argument; and
    WlcError with status ``INIT_FAILED`` (-1) when
    a path could not be allocated.
    """
    settings = {
        "dev_dir": (DEV_DIR_ENV, dev_dir),
        "psp_dir": (PSP_DIR_ENV, psp_dir),
        "batt_dir": (BATT_DIR_ENV, batt_dir),
    }
    values = {}
    for name, (variable, directory) in settings.items():
        if directory is not None:
            values[variable] = _directory(name, directory)
    # All checked before any is set, so a refused call changes nothing.
    os.environ.update(values)
    global _initialized
    _initialized = None
    if _library.library().initWlcProto() != 0:
        raise WlcError(INIT_FAILED, "init")
    _initialized = {name: os.environ.get(variable) or None
                    for name, (variable, _) in settings.items()}


# What the last init() in this process read, by argument name (None: unset,
# the library's default); None before the first init() that succeeded.
_initialized: Optional[dict[str, Optional[str]]] = None


def initialized_dirs() -> Optional[dict[str, Optional[str]]]:
    """The directories the library was last set up with by :func:`init` in
    this process, as ``{"dev_dir": ..., "psp_dir": ..., "batt_dir": ...}``
    (None for a setting left to the library's default), or None when
    ``init`` has not succeeded yet. The pytest plugin compares them with a
    failed test's simulator."""
    return None if _initialized is None else dict(_initialized)


def _directory(name: str, directory: PathLike) -> str:
    """``directory`` as the text of its environment variable, or the error
    that names the argument ``name``."""
    if not isinstance(directory, (str, bytes, os.PathLike)):
        raise TypeError(
            f"{name} must be a directory path (str, bytes or os.PathLike), "
            f"not {type(directory).__name__}"
        )
    path = os.fspath(directory)
    raw = path if isinstance(path, bytes) else os.fsencode(path)
    if not 0 < len(raw) <= MAX_DIR_LENGTH or b"\0" in raw:
        raise ValueError(
            f"{name} must be a directory of 1..{MAX_DIR_LENGTH} bytes without NUL, "
            f"not {path!r}"
        )
    return os.fsdecode(raw)
