"""pytest plugin: a ``wlcsim`` fixture that gives every test a fresh simulator.

Loaded through its ``pytest11`` entry point once the package is installed,
or with ``-p wlcproto.pytest_plugin``. The simulator is mounted before the
test and stopped, unmounted and removed after it, also when the test fails.

Where /dev/fuse is missing (or the device named by ``WLCSIM_FUSE_DEVICE``)
the fixture skips the test; with ``WLC_REQUIRE_SIM=1`` it fails it instead.
The simulator binary comes from ``--wlcsim PATH``, else ``$WLCSIM``, else
PATH. ``@pytest.mark.wlcsim_scenario(SCENARIO)`` starts a test's simulator
from a scenario (a file path, or the same JSON object as a dict). A failed
test's report shows the simulator's messages and the end of its trace.

The library's own module state is not per test: in one Python process the
sequence counter and the pacing deadline (250 ms after the last answer)
carry over from one test, and one simulator, to the next.
"""

from __future__ import annotations

import json
import os
from typing import Any, Generator, Iterator, Optional

import pytest

from .sim import FuseUnavailable, Simulator

REQUIRE_ENV = "WLC_REQUIRE_SIM"
FUSE_DEVICE_ENV = "WLCSIM_FUSE_DEVICE"

# How many of the last trace events a failed test's report shows.
REPORT_TRACE_EVENTS = 30

# The running test's simulator, for its failure report.
_SIMULATOR = pytest.StashKey[Simulator]()


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("wlcsim", "wireless-charger driver simulator")
    group.addoption("--wlcsim", metavar="PATH", default=None,
                    help="wlcsim binary for the wlcsim fixture (default: $WLCSIM, then PATH)")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "wlcsim_scenario(scenario): start the wlcsim fixture from this scenario "
        "(a file path or a dict)")


def fuse_device() -> str:
    """The device whose presence decides whether the simulator can run."""
    return os.environ.get(FUSE_DEVICE_ENV) or "/dev/fuse"


def require_fuse() -> None:
    """Skip the running test where FUSE is missing; fail it under WLC_REQUIRE_SIM=1."""
    device = fuse_device()
    if os.path.exists(device):
        return
    if os.environ.get(REQUIRE_ENV) == "1":
        pytest.fail(f"{device} is missing but {REQUIRE_ENV}=1 requires the simulator",
                    pytrace=False)
    pytest.skip(f"{device} is missing: the simulator cannot run here "
                f"(set {REQUIRE_ENV}=1 to make this a failure)")


@pytest.hookimpl(hookwrapper=True)  # type: ignore[misc]  # pluggy's marker is untyped
def pytest_runtest_makereport(
    item: pytest.Item, call: pytest.CallInfo[None]
) -> Generator[None, Any, None]:
    # A failed test's report gets the simulator's messages and the end of
    # its trace, taken before the teardown removes them.
    outcome = yield
    report: pytest.TestReport = outcome.get_result()
    sim = item.stash.get(_SIMULATOR, None)
    if sim is None or not report.failed or report.when != "call":
        return
    report.sections.append(("wlcsim log", sim.log() or "(nothing)\n"))
    try:
        events = [json.dumps(dict(e.fields)) for e in sim.trace()][-REPORT_TRACE_EVENTS:]
    except (OSError, ValueError) as error:
        # The report must not fail over a trace that cannot be read.
        report.sections.append(("wlcsim trace", f"(unreadable: {error})\n"))
        return
    report.sections.append((f"wlcsim trace (last {len(events)} events)",
                            "\n".join(events) + "\n"))


@pytest.fixture
def wlcsim(request: pytest.FixtureRequest) -> Iterator[Simulator]:
    """A freshly mounted simulator, stopped and removed after the test."""
    require_fuse()
    marker = request.node.get_closest_marker("wlcsim_scenario")
    scenario = marker.args[0] if marker is not None else None
    program: Optional[str] = request.config.getoption("wlcsim")
    try:
        sim = Simulator(scenario, wlcsim=program)
    except FuseUnavailable as error:
        # /dev/fuse exists but cannot be used: not the missing-device case
        # that may skip, so the test fails with the simulator's reason.
        pytest.fail(str(error), pytrace=False)
    request.node.stash[_SIMULATOR] = sim
    try:
        with sim:
            yield sim
    finally:
        del request.node.stash[_SIMULATOR]
