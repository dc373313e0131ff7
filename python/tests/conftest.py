# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Shared fixtures: the library pointed at a fresh simulator.

The library is loaded once for the whole run, so its sequence counter and
pacing deadline carry over from test to test: no test here assumes a
sequence number or an idle pacing deadline at its start.
"""

from __future__ import annotations

import pytest

import wlcproto
from wlcproto.sim import Simulator

pytest_plugins = ["pytester"]


@pytest.fixture
def wlc(wlcsim: Simulator) -> Simulator:
    """The ``wlcsim`` fixture with the library pointed at it."""
    wlcproto.init(**wlcsim.dirs)
    return wlcsim


def sequence_of(frame: bytes) -> int:
    """The sequence number in a request frame's header byte."""
    return frame[0] >> 5
