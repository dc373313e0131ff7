# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Requests to the pad: framed proprietary and bidirectional requests, and
the authentication exchange.

Requests are kept 250 ms apart: each waits until 250 ms after the previous
successful answer was read, whichever request that was (the deadline is
module state of the library, shared by every caller in the process). A
done-flag wait that runs out makes the library ask the driver for a channel
reset and raise ``WLC_ERR_TIMEOUT``. Every call blocks in the pacing sleep
and the done-flag waits.

The answer capacity defaults to ``WLC_BUFFER_SIZE``: the library reads every
answer into a buffer of that size, and the framed requests compare the
whole received length (bytes after the frame's CRC included) with the
capacity, so a smaller default could refuse an answer whose payload fits.
A capacity is any size_t (0 to 2**64-1 on a 64-bit machine; ValueError
beyond, naming it and that range); one above ``WLC_BUFFER_SIZE`` accepts
what that size does.
"""

from __future__ import annotations

import ctypes

from . import _args, _library
from typing import Optional

from .constants import WLC_BUFFER_SIZE, WLC_MAX_FRAME_PAYLOAD
from .status import check

# The frame types a framed request takes (31 itself is the error frame's).
MAX_FRAME_TYPE = 31
# The request types of an authentication message.
AUTH_TYPES = range(25, 28)


def send_prop_request(
    type: int, data: _args.BytesLike, timeout_ms: int, *, capacity: int = WLC_BUFFER_SIZE
) -> bytes:
    """Send a proprietary request and return the pad's answer payload.

    Checks wpc_ready (refused unless it reads '1' or 'Y'; a wpc_ready that
    cannot be opened lets the request through), wraps ``data`` in a frame
    with the next sequence number and a CRC, sends it on the proprietary
    stream and checks the answer frame.

    ``type``: frame type, 0 to 31. ``data``: payload, at most
    ``WLC_MAX_FRAME_PAYLOAD`` bytes. ``timeout_ms``: wait for the answer in
    ms (negative: no limit). ``capacity``: the largest answer accepted.

    Raises WlcError: ``WLC_ERR_IO`` (not ready, an attribute failed);
    ``WLC_ERR_INVALID`` (type above 31, payload too long, an answer larger
    than the capacity); ``WLC_ERR_SHORT_PACKET``, ``WLC_ERR_SEQUENCE``,
    ``WLC_ERR_CRC`` (bad answer); ``WLC_ERR_TIMEOUT``, ``WLC_ERR_BUSY``,
    ``WLC_ERR_NOT_SUPPORTED`` (transfer); or the pad's error code from an
    error frame, as its status (never 0: an error frame with code 0 raises
    ``WLC_ERR_INVALID``).

    Threads take turns: every call into the library holds one process-wide
    lock (``wlcproto._library.CALL_LOCK``), so each thread gets its own answer
    and the 250 ms gap holds between the threads' requests.
    """
    frame_type = _args.unsigned("type", type, 8, accepts=f"0..{MAX_FRAME_TYPE}")
    payload, length = _args.in_buffer("data", data)
    timeout = _args.signed("timeout_ms", timeout_ms, 32)
    answer, answer_length = _answer(capacity)
    status = _library.library().sendPropRequest(
        frame_type, payload, length, answer, ctypes.byref(answer_length), timeout
    )
    check(status, "send_prop_request", _frame_refusal(frame_type, length))
    return bytes(answer[: answer_length.value])


def send_bidi_request(
    type: int, data: _args.BytesLike, *, capacity: int = WLC_BUFFER_SIZE
) -> bytes:
    """Send a bidirectional request and return the pad's answer payload.

    As :func:`send_prop_request` without the wpc_ready check and the stream
    selection, with fixed 30 s waits for both directions. The pacing wait
    and the read of rxdata that starts every request come before the type
    and payload checks, so a bad type may first raise ``WLC_ERR_IO`` from a
    missing rxdata. Results as for :func:`send_prop_request`.

    Threads take turns: every call into the library holds one process-wide
    lock (``wlcproto._library.CALL_LOCK``), so each thread gets its own answer
    and the 250 ms gap holds between the threads' requests.
    """
    frame_type = _args.unsigned("type", type, 8, accepts=f"0..{MAX_FRAME_TYPE}")
    payload, length = _args.in_buffer("data", data)
    answer, answer_length = _answer(capacity)
    status = _library.library().sendBidiRequest(
        frame_type, payload, length, answer, ctypes.byref(answer_length)
    )
    check(status, "send_bidi_request", _frame_refusal(frame_type, length))
    return bytes(answer[: answer_length.value])


def send_wpc_auth_request(
    type: int, data: _args.BytesLike, timeout_ms: int, *, capacity: int = WLC_BUFFER_SIZE
) -> bytes:
    """Carry one authentication message to the pad and return its raw answer.

    The message, composed by the caller, goes out unframed (no frame, CRC or
    sequence number) and the answer comes back byte for byte. Checks
    wpc_ready as :func:`send_prop_request` does, writes authtype and uses
    the authentication stream.

    ``type``: request type, 25 to 27 (the whole value is compared).
    ``data``: the message, at most ``WLC_BUFFER_SIZE`` bytes.
    ``timeout_ms``: wait for the answer in ms (negative: no limit).

    Raises WlcError: ``WLC_ERR_INVALID`` (bad type or length, answer larger
    than the capacity); ``WLC_ERR_IO`` (not ready, an attribute failed);
    ``WLC_ERR_NOT_FOUND`` (driver has no authtype); ``WLC_ERR_TIMEOUT``,
    ``WLC_ERR_BUSY``, ``WLC_ERR_NOT_SUPPORTED`` (transfer).

    Threads take turns: every call into the library holds one process-wide
    lock (``wlcproto._library.CALL_LOCK``), so each thread gets its own answer
    and the 250 ms gap holds between the threads' requests.
    """
    accepted = f"{AUTH_TYPES.start}..{AUTH_TYPES.stop - 1}"
    request_type = _args.signed("type", type, 32, accepts=accepted)
    message, length = _args.in_buffer("data", data)
    timeout = _args.signed("timeout_ms", timeout_ms, 32)
    answer, answer_length = _answer(capacity)
    status = _library.library().sendWpcAuthRequest(
        request_type, message, length, answer, ctypes.byref(answer_length), timeout
    )
    reason = None
    if request_type not in AUTH_TYPES:
        reason = f"type {request_type} is not {accepted}"
    elif length > WLC_BUFFER_SIZE:
        reason = f"data is {length} bytes, more than the {WLC_BUFFER_SIZE} a message takes"
    check(status, "send_wpc_auth_request", reason)
    return bytes(answer[: answer_length.value])


def set_auth_start() -> None:
    """Ask the driver to start authentication (write '1' to authstart).

    Returns when authstart reads back '1' or 'Y', and also when it cannot be
    opened (the library logs a warning). Raises WlcError ``WLC_ERR_BUSY``
    when it reads 'B', ``WLC_ERR_IO`` for anything else, an empty attribute
    included.

    Threads take turns: every call into the library holds one process-wide
    lock (``wlcproto._library.CALL_LOCK``), so each thread gets its own answer
    and the 250 ms gap holds between the threads' requests.
    """
    check(_library.library().setAuthStart(), "set_auth_start")


def _frame_refusal(frame_type: int, length: int) -> Optional[str]:
    """Why the library refuses a framed request's arguments, or None when
    it takes them (a WLC_ERR_INVALID then comes from the answer)."""
    if frame_type > MAX_FRAME_TYPE:
        return f"type {frame_type} is above {MAX_FRAME_TYPE}"
    if length > WLC_MAX_FRAME_PAYLOAD:
        return f"data is {length} bytes, more than the {WLC_MAX_FRAME_PAYLOAD} a frame carries"
    return None


def _answer(capacity: int) -> tuple[_args.ByteArray, ctypes.c_size_t]:
    # Any size_t is a capacity. No answer is longer than the library's own
    # buffer, so a larger capacity accepts exactly what that buffer's size
    # does, and only that much is allocated.
    room = min(_args.size("capacity", capacity), WLC_BUFFER_SIZE)
    return _args.out_buffer(room), ctypes.c_size_t(room)
