# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The wlcsim driver simulator as a test bed: a fresh mount per use, the
control file's commands as methods, and its state and trace parsed. A thin
layer over the test bed core that the C++ and Rust test beds share
(libwlcsim_testbed, see _library.py).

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
    TableEntry,
    TraceTimeout,
    fault_table,
    find_wlcsim,
    fuse_available,
    quirk_table,
    remove_stale_directories,
)
from .state import Counters, Delays, ReplyList, State, TimedCommand
from .trace import TraceEvent, TraceFile, parse_trace, read_trace, read_trace_file

__all__ = [
    "CommandRefused", "Counters", "Delays", "FaultName", "FuseUnavailable", "ReplyList",
    "Simulator", "SimulatorError", "State", "TableEntry", "TimedCommand", "TraceEvent", "TraceFile",
    "TraceTimeout", "WLCSIM_ENV", "fault_table", "find_wlcsim", "fuse_available", "parse_trace",
    "quirk_table", "read_trace", "read_trace_file", "remove_stale_directories",
]
