# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Status reads and control writes: one driver attribute each.

Like every call into the library, each holds one process-wide lock
(``wlcproto._library.CALL_LOCK``): threads take turns.
"""

from __future__ import annotations

import ctypes
from typing import NamedTuple, Sequence

from . import _args, _library
from .constants import AlignmentState
from .status import check


class DevicePresence(NamedTuple):
    """The charger's serial number as :func:`is_device_present` splits it."""

    type: int  # bits 24..31 of the serial; 7 when the serial is 0
    value: int  # low 32 bits of the serial


class Alignment(NamedTuple):
    """How the phone lies on the pad; -1 where the driver's text says nothing."""

    state: AlignmentState
    percentage: int
    x_offset: int
    y_offset: int


def is_device_present() -> DevicePresence:
    """Read the charger's serial number (hex text in serial_number).

    Raises WlcError ``WLC_ERR_IO`` when the attribute is missing, empty or
    "(null)", that is when no charger is present.
    """
    serial_type = ctypes.c_uint8()
    value = ctypes.c_uint32()
    status = _library.library().isDevicePresent(ctypes.byref(serial_type), ctypes.byref(value))
    check(status, "is_device_present")
    return DevicePresence(serial_type.value, value.value)


def get_ptmc() -> int:
    """Read the charger's manufacturer code (hex text in ptmc_id).

    Raises WlcError ``WLC_ERR_IO`` when the attribute cannot be read or is
    empty.
    """
    ptmc = ctypes.c_uint32()
    check(_library.library().getPTMC(ctypes.byref(ptmc)), "get_ptmc")
    return ptmc.value


def set_qi_id(id: int) -> None:
    """Write a Qi ID (0..65535) to qiid as decimal text.

    Raises WlcError ``WLC_ERR_IO`` when qiid cannot be opened or the driver
    refuses the value.
    """
    qi_id = _args.unsigned("id", id, 16)
    check(_library.library().setQiId(qi_id), "set_qi_id")


def get_wlc_alignment() -> Alignment:
    """Read how the phone lies on the pad: a state, a percentage or an X-Y pair.

    What the driver's text does not carry comes back as -1 (the state as
    ``AlignmentState.NONE``). Raises WlcError ``WLC_ERR_NOT_FOUND`` when the
    driver reports "-1"; ``WLC_ERR_INVALID`` when the attribute cannot be
    opened or its text is not recognised; ``WLC_ERR_IO`` when nothing can be
    read.
    """
    state = ctypes.c_uint8()
    percentage = ctypes.c_int8()
    x_offset = ctypes.c_int32()
    y_offset = ctypes.c_int32()
    status = _library.library().getWLCAlignment(
        ctypes.byref(state), ctypes.byref(percentage), ctypes.byref(x_offset),
        ctypes.byref(y_offset),
    )
    check(status, "get_wlc_alignment")
    return Alignment(AlignmentState(state.value), percentage.value, x_offset.value,
                     y_offset.value)


def set_feature(feature: int, value: int) -> None:
    """Hand a feature value to the driver (one "id:value" hex pair to features).

    Needs a present charger (see :func:`is_device_present`). Raises WlcError
    ``WLC_ERR_NOT_FOUND`` when the driver has no features; ``WLC_ERR_IO``
    when no charger is present or the driver refuses the value;
    ``WLC_ERR_INVALID`` when features cannot be opened.
    """
    feature_id = _args.unsigned("feature", feature, 64)
    feature_value = _args.unsigned("value", value, 64)
    check(_library.library().setFeature(feature_id, feature_value), "set_feature")


def get_feature(feature: int) -> int:
    """Look a feature up in what features reports (lines "id:value" in hex).

    Returns the feature's value, or 0 when no line holds the feature (absent
    and 0 look the same). Raises WlcError ``WLC_ERR_NOT_FOUND`` when the
    driver has no features; ``WLC_ERR_INVALID`` when it cannot be opened;
    ``WLC_ERR_IO`` when reading it fails.
    """
    feature_id = _args.unsigned("feature", feature, 64)
    value = ctypes.c_uint64()
    check(_library.library().getFeature(feature_id, ctypes.byref(value)), "get_feature")
    return value.value


def get_wlc_info(index: int) -> int:
    """Read one of the charger's five capability values (see ``InfoId``).

    Raises WlcError ``WLC_ERR_NOT_SUPPORTED`` when the index is above 4 or
    the attribute cannot be opened or read; ``WLC_ERR_INVALID`` when its
    text holds no number.
    """
    # Above 4 the library answers WLC_ERR_NOT_SUPPORTED; what cannot reach
    # it at all is named with the indexes it knows.
    info_id = _args.unsigned("index", index, 32, accepts="0..4")
    value = ctypes.c_int32()
    check(_library.library().getWlcInfo(info_id, ctypes.byref(value)), "get_wlc_info")
    return value.value


def get_fan_level_hint() -> int:
    """Read the fan-level hint (decimal text in fan_level).

    Raises WlcError ``WLC_ERR_NOT_FOUND`` when fan_level does not exist;
    ``WLC_ERR_INVALID`` when it cannot be opened or holds no number;
    ``WLC_ERR_IO`` when nothing can be read.
    """
    level = ctypes.c_int32()
    check(_library.library().getFanLevelHint(ctypes.byref(level)), "get_fan_level_hint")
    return level.value


def upload_fw_update_data(
    byte_values: Sequence[int], word_values: Sequence[int], flags: int = 0
) -> None:
    """Write firmware-update parameters to fwupdate_data as one line of decimals.

    ``byte_values``: six values 0..255; ``word_values``: six signed 32-bit
    values. The short form carries the six byte values and word values 1
    and 2; all twelve go out when ``flags`` has ``WLC_FWUPDATE_LONG`` set
    (other flag bits are ignored). Raises WlcError ``WLC_ERR_IO`` when
    fwupdate_data cannot be opened or the driver refuses the text.
    """
    data = _library.FwUpdateData()
    if len(byte_values) != 6 or len(word_values) != 6:
        raise ValueError(
            f"six byte values and six word values are needed, not "
            f"{len(byte_values)} and {len(word_values)}"
        )
    for i, value in enumerate(byte_values):
        data.bytes[i] = _args.unsigned(f"byte_values[{i}]", value, 8)
    for i, value in enumerate(word_values):
        data.words[i] = _args.signed(f"word_values[{i}]", value, 32)
    update_flags = _args.unsigned("flags", flags, 32)
    check(_library.library().uploadFwUpdateData(ctypes.byref(data), update_flags),
          "upload_fw_update_data")
