# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Status codes of the library and the exception that carries them."""

from __future__ import annotations

from typing import Optional

WLC_OK = 0
WLC_ERR_SHORT_PACKET = 1
WLC_ERR_CRC = 2
WLC_ERR_INVALID = 3
WLC_ERR_IO = 5
WLC_ERR_NOT_FOUND = 6
WLC_ERR_TIMEOUT = 9
WLC_ERR_SEQUENCE = 10
WLC_ERR_TLV_LENGTH = 11
WLC_ERR_BUSY = 12
WLC_ERR_NOT_SUPPORTED = 13

# initWlcProto() alone reports a failure this way (a path could not be
# allocated); it is not one of the status codes.
INIT_FAILED = -1

_NAMES = {
    WLC_OK: "WLC_OK",
    WLC_ERR_SHORT_PACKET: "WLC_ERR_SHORT_PACKET",
    WLC_ERR_CRC: "WLC_ERR_CRC",
    WLC_ERR_INVALID: "WLC_ERR_INVALID",
    WLC_ERR_IO: "WLC_ERR_IO",
    WLC_ERR_NOT_FOUND: "WLC_ERR_NOT_FOUND",
    WLC_ERR_TIMEOUT: "WLC_ERR_TIMEOUT",
    WLC_ERR_SEQUENCE: "WLC_ERR_SEQUENCE",
    WLC_ERR_TLV_LENGTH: "WLC_ERR_TLV_LENGTH",
    WLC_ERR_BUSY: "WLC_ERR_BUSY",
    WLC_ERR_NOT_SUPPORTED: "WLC_ERR_NOT_SUPPORTED",
    INIT_FAILED: "INIT_FAILED",
}


def status_name(status: int) -> str:
    """Name of a status code as the header spells it.

    A request answered by an error frame returns the pad's own error code,
    which shares the range of the library's codes: a pad code equal to a
    library code gets that code's name (the library cannot tell them apart
    either), any other code is named ``pad error 0xNN``.
    """
    name = _NAMES.get(status)
    if name is not None:
        return name
    return f"pad error 0x{status:02x}"


class WlcError(Exception):
    """A library call returned a status other than ``WLC_OK``.

    ``status`` is the value the call returned, unchanged (a pad's error code
    included); ``name`` its name (see :func:`status_name`); ``function`` the
    Python name of the call; ``reason``, when the binding can tell, which
    argument the library refused and why (``"type 32 is above 31"``), else
    None. The message ends with the reason.
    """

    def __init__(self, status: int, function: str, reason: Optional[str] = None) -> None:
        self.status = status
        self.name = status_name(status)
        self.function = function
        self.reason = reason
        message = f"{function}: {self.name} ({status})"
        super().__init__(message if reason is None else f"{message}: {reason}")

    def __reduce__(self) -> tuple[type[WlcError], tuple[int, str, Optional[str]]]:
        # Keeps the error picklable (multiprocessing, pytest-xdist).
        return (WlcError, (self.status, self.function, self.reason))


def check(status: int, function: str, invalid: Optional[str] = None) -> None:
    """Raise :class:`WlcError` unless ``status`` is ``WLC_OK``; ``invalid`` is
    the reason given with ``WLC_ERR_INVALID`` (which argument, and why)."""
    if status != WLC_OK:
        raise WlcError(status, function, invalid if status == WLC_ERR_INVALID else None)
