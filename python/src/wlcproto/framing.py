# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Framing utilities: CRC-8 and the tag-length-value reader (no set-up needed)."""

from __future__ import annotations

import ctypes

from . import _args, _library
from .status import check


def crc8(crc: int, data: _args.BytesLike) -> int:
    """CRC-8 with polynomial 0x07, MSB first, no reflection, no final XOR.

    From initial value 0x00 this is CRC-8/SMBUS; frames use 0xFF. A CRC can
    be carried on: pass the result of a previous call as ``crc``. Returns
    the register after the last byte (``crc`` itself for empty ``data``).
    """
    register = _args.unsigned("crc", crc, 8)
    buffer, length = _args.in_buffer("data", data)
    _args.unsigned("len(data)", length, 32)
    return int(_library.library().crc8(register, buffer, length))


def get_packet_tlv(buffer: _args.BytesLike, tag: int) -> bytes:
    """The value of the first item with ``tag`` in a payload of TLV items.

    Items are a tag byte, a length byte L and L value bytes, back to back.
    Raises WlcError ``WLC_ERR_NOT_FOUND`` when no item has the tag, and
    ``WLC_ERR_TLV_LENGTH`` when the first item with the tag runs past the end
    of ``buffer`` (an item cut after its tag byte included).
    """
    wanted = _args.unsigned("tag", tag, 8)
    items, length = _args.in_buffer("buffer", buffer)
    value = ctypes.POINTER(ctypes.c_uint8)()
    value_length = ctypes.c_uint8()
    status = _library.library().getPacketTlv(
        items, length, wanted, ctypes.byref(value), ctypes.byref(value_length)
    )
    check(status, "get_packet_tlv")
    # The library hands back a pointer into the items, not a copy.
    offset = ctypes.cast(value, ctypes.c_void_p).value or 0
    start = offset - ctypes.addressof(items)
    return bytes(items[start:start + value_length.value])
