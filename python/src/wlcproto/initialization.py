"""Set-up: where the driver's attribute files are."""

from __future__ import annotations

import os
from typing import Optional, Union

from . import _library
from .status import INIT_FAILED, WlcError

PathLike = Union[str, "os.PathLike[str]"]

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

    Raises ValueError for an empty directory or one longer than 91 bytes (the
    library would cut it), and WlcError with status ``INIT_FAILED`` (-1) when
    a path could not be allocated.
    """
    settings = {DEV_DIR_ENV: dev_dir, PSP_DIR_ENV: psp_dir, BATT_DIR_ENV: batt_dir}
    values = {}
    for variable, directory in settings.items():
        if directory is None:
            continue
        text = os.fspath(directory)
        if not text or len(os.fsencode(text)) > MAX_DIR_LENGTH or "\0" in text:
            raise ValueError(
                f"{variable}: a directory of 1..{MAX_DIR_LENGTH} bytes without NUL "
                f"is needed, not {text!r}"
            )
        values[variable] = text
    # All checked before any is set, so a refused call changes nothing.
    os.environ.update(values)
    if _library.library().initWlcProto() != 0:
        raise WlcError(INIT_FAILED, "init")
