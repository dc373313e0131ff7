# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Python binding of libwlcproto_aidl-default, the library that talks to a
wireless-charger driver's sysfs attributes and, through it, to the charging
pad the phone lies on.

Every function calls the C function of the same name in snake case
(``sendPropRequest`` is :func:`send_prop_request`); outputs come back as
return values and a status other than ``WLC_OK`` is raised as
:class:`WlcError`. The library is loaded on first use: by name, then by its
SONAME, or from the path in ``WLCPROTO_LIBRARY``.

Calls must be serialised by the caller: the library keeps module state (the
sequence counter, the pacing deadline, last logged values) for the whole
process and has no locks. Call :func:`init` once before anything else;
:func:`crc8` and :func:`get_packet_tlv` need no set-up.

:mod:`wlcproto.sim` drives the ``wlcsim`` driver simulator, and
:mod:`wlcproto.pytest_plugin` gives pytest a ``wlcsim`` fixture.
"""

from __future__ import annotations

from ._library import LIBRARY_ENV, LibraryNotFoundError
from .constants import (
    WLC_BUFFER_SIZE,
    WLC_FWUPDATE_LONG,
    WLC_MAX_FRAME_PAYLOAD,
    AlignmentState,
    InfoId,
)
from .controls import (
    Alignment,
    DevicePresence,
    get_fan_level_hint,
    get_feature,
    get_ptmc,
    get_wlc_alignment,
    get_wlc_info,
    is_device_present,
    set_feature,
    set_qi_id,
    upload_fw_update_data,
)
from .framing import crc8, get_packet_tlv
from .initialization import BATT_DIR_ENV, DEV_DIR_ENV, PSP_DIR_ENV, init, initialized_dirs
from .requests import send_bidi_request, send_prop_request, send_wpc_auth_request, set_auth_start
from .status import (
    INIT_FAILED,
    WLC_ERR_BUSY,
    WLC_ERR_CRC,
    WLC_ERR_INVALID,
    WLC_ERR_IO,
    WLC_ERR_NOT_FOUND,
    WLC_ERR_NOT_SUPPORTED,
    WLC_ERR_SEQUENCE,
    WLC_ERR_SHORT_PACKET,
    WLC_ERR_TIMEOUT,
    WLC_ERR_TLV_LENGTH,
    WLC_OK,
    WlcError,
    status_name,
)

__all__ = [
    "Alignment", "AlignmentState", "BATT_DIR_ENV", "DEV_DIR_ENV", "DevicePresence",
    "INIT_FAILED", "InfoId", "LIBRARY_ENV", "LibraryNotFoundError", "PSP_DIR_ENV",
    "WLC_BUFFER_SIZE", "WLC_ERR_BUSY", "WLC_ERR_CRC", "WLC_ERR_INVALID", "WLC_ERR_IO",
    "WLC_ERR_NOT_FOUND", "WLC_ERR_NOT_SUPPORTED", "WLC_ERR_SEQUENCE",
    "WLC_ERR_SHORT_PACKET", "WLC_ERR_TIMEOUT", "WLC_ERR_TLV_LENGTH", "WLC_FWUPDATE_LONG",
    "WLC_MAX_FRAME_PAYLOAD", "WLC_OK", "WlcError", "crc8", "get_fan_level_hint",
    "get_feature", "get_packet_tlv", "get_ptmc", "get_wlc_alignment", "get_wlc_info",
    "init", "initialized_dirs", "is_device_present", "send_bidi_request", "send_prop_request",
    "send_wpc_auth_request", "set_auth_start", "set_feature", "set_qi_id", "status_name",
    "upload_fw_update_data",
]
