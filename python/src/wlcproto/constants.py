# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Sizes, capability-value indexes and alignment states of the header."""

from __future__ import annotations

import enum

# Size of the library's request and answer buffers: the longest
# authentication message, and the longest answer any request can return.
WLC_BUFFER_SIZE = 1024

# Longest payload that a framed request carries.
WLC_MAX_FRAME_PAYLOAD = 125

# Bit of upload_fw_update_data()'s flags that selects the 12-number form.
WLC_FWUPDATE_LONG = 0x1


class InfoId(enum.IntEnum):
    """Index of a capability value for :func:`wlcproto.get_wlc_info`."""

    QISPEC = 0
    COMPATIBILITY = 1
    MAXPOWER = 2
    NEGOPOWER = 3
    TXLIMITREASON = 4


class AlignmentState(enum.IntEnum):
    """Alignment states reported by :func:`wlcproto.get_wlc_alignment`."""

    DOTS = 0  # driver shows "..."
    M2C = 1  # driver shows "M2C"
    OK = 2  # "OK", a percentage or an X-Y pair
    NONE = 3  # anything else, or nothing read
