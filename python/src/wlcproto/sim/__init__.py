# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The wlcsim driver simulator as a test bed: a fresh mount per use, the
control file's commands as methods, and its state and trace parsed.

    with Simulator() as sim:
        wlcproto.init(**sim.dirs)
        sim.reply(5, bytes.fromhex("aabb"))
        assert wlcproto.send_prop_request(5, b"\\x01", 1000) == b"\\xaa\\xbb"
"""

from .simulator import (
    WLCSIM_ENV,
    CommandRefused,
    FaultName,
    FuseUnavailable,
    Simulator,
    SimulatorError,
    TraceTimeout,
    find_wlcsim,
)
from .state import Counters, Delays, ReplyList, State, TimedCommand
from .trace import TraceEvent, TraceFile, parse_trace, read_trace, read_trace_file

__all__ = [
    "CommandRefused", "Counters", "Delays", "FaultName", "FuseUnavailable", "ReplyList",
    "Simulator",
    "SimulatorError", "State", "TimedCommand", "TraceEvent", "TraceFile", "TraceTimeout", "WLCSIM_ENV",
    "find_wlcsim",
    "parse_trace", "read_trace", "read_trace_file",
]
