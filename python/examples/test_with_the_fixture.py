"""Typed tests with the ``wlcsim`` fixture: ``mypy --strict`` checks them.

The fixture gives a ``wlcproto.sim.Simulator``; ``FaultName`` is the
``Literal`` of the fault names that ``Simulator.fault()`` takes, so a
misspelt fault is a type error, not a refusal at run time.
"""

from __future__ import annotations

import pytest

import wlcproto
from wlcproto.sim import FaultName, Simulator

# Faults after which the pad's answer never counts as a success.
BAD_ANSWERS: list[tuple[FaultName, str]] = [
    ("bad_crc", "WLC_ERR_CRC"),
    ("wrong_seq", "WLC_ERR_SEQUENCE"),
    ("rxdone_never", "WLC_ERR_TIMEOUT"),
]


def test_the_answer_comes_back(wlcsim: Simulator) -> None:
    wlcproto.init(**wlcsim.dirs)
    wlcsim.reply(5, b"\xaa")
    assert wlcproto.send_prop_request(5, b"", 1000) == b"\xaa"


@pytest.mark.parametrize("fault, status", BAD_ANSWERS)
def test_a_bad_answer_raises(wlcsim: Simulator, fault: FaultName, status: str) -> None:
    wlcproto.init(**wlcsim.dirs)
    wlcsim.fault(fault)
    with pytest.raises(wlcproto.WlcError) as caught:
        wlcproto.send_prop_request(5, b"", 200)
    assert caught.value.name == status


@pytest.mark.wlcsim_scenario({"attributes": {"alignment": "M2C"}})
def test_misaligned(wlcsim: Simulator) -> None:
    wlcproto.init(**wlcsim.dirs)
    assert wlcproto.get_wlc_alignment().state == wlcproto.AlignmentState.M2C
