# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Checks of Python arguments before they become C values.

ctypes silently cuts an integer to the width of its C type (a frame type
of 0x105 would go out as 5), so every integer is range-checked here and a
value that does not fit is refused with ValueError before the call.
"""

from __future__ import annotations

import ctypes
import operator
from typing import Optional, Union

# What a byte argument may be: anything with the buffer protocol of bytes.
BytesLike = Union[bytes, bytearray, memoryview]

ByteArray = ctypes.Array[ctypes.c_uint8]


def unsigned(name: str, value: int, bits: int, accepts: Optional[str] = None) -> int:
    """``value`` as an unsigned integer of ``bits`` bits, or ValueError.

    ``accepts`` is what the library takes when that is less than the C type
    holds (``"0..31"`` for a frame type in a uint8_t): the error names it.
    """
    number = _integer(name, value, accepts)
    if not 0 <= number < (1 << bits):
        raise ValueError(f"{name} must be {accepts or f'0..{(1 << bits) - 1}'}, not {number}")
    return number


def signed(name: str, value: int, bits: int, accepts: Optional[str] = None) -> int:
    """``value`` as a signed integer of ``bits`` bits, or ValueError (see
    :func:`unsigned` for ``accepts``)."""
    number = _integer(name, value, accepts)
    low, high = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    if not low <= number <= high:
        raise ValueError(f"{name} must be {accepts or f'{low}..{high}'}, not {number}")
    return number


def size(name: str, value: int) -> int:
    """``value`` as a size_t."""
    return unsigned(name, value, ctypes.sizeof(ctypes.c_size_t) * 8)


def in_buffer(name: str, data: BytesLike) -> tuple[ByteArray, int]:
    """A C copy of ``data`` and its length, for a ``const uint8_t *``."""
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"{name} must be bytes, not {type(data).__name__}")
    raw = bytes(data)
    return (ctypes.c_uint8 * len(raw)).from_buffer_copy(raw), len(raw)


def out_buffer(capacity: int) -> ByteArray:
    """A zeroed C buffer of ``capacity`` bytes for an answer."""
    return (ctypes.c_uint8 * capacity)()


def _integer(name: str, value: int, accepts: Optional[str] = None) -> int:
    what = f"an integer {accepts}" if accepts else "an integer"
    # bool is an int to Python but never a meaningful register or id here.
    if isinstance(value, bool):
        raise TypeError(f"{name} must be {what}, not bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be {what}, not {type(value).__name__}") from None
