# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""pytest plugin: a ``wlcsim`` fixture that gives every test a fresh simulator.

Loaded through its ``pytest11`` entry point once the package is installed,
or with ``-p wlcproto.pytest_plugin``. The simulator is mounted before the
test and stopped, unmounted and removed after it, also when the test fails.

Where /dev/fuse is missing (or the device named by ``WLCSIM_FUSE_DEVICE``)
the fixture skips the test; with ``WLC_REQUIRE_SIM=1`` it fails it instead.
The simulator binary comes from ``--wlcsim PATH``, else ``$WLCSIM``, else
PATH. ``@pytest.mark.wlcsim_scenario(SCENARIO)`` starts a test's simulator
from a scenario (a file path, or the same JSON object as a dict).

A failed test's report shows the simulator's messages and its session as
the text timeline of ``wlcctl-timeline`` draws it (``--wlcctl-timeline
PATH``, else ``$WLCCTL_TIMELINE``, else PATH; without it, the last trace
events). When the test failed with a ``WlcError`` while the library was not
set up for its simulator (``wlcproto.init(**wlcsim.dirs)`` not called), the
report says so.

The fixture does not call ``wlcproto.init`` itself: a test of a service
must run the service's own set-up, which a fixture that set the library up
would stand in for (a service that never called ``init`` would pass), and
a test of a program in another process needs no library in this one.

The library's own module state is not per test: in one Python process the
sequence counter and the pacing deadline (250 ms after the last answer)
carry over from one test, and one simulator, to the next.
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from typing import Any, Generator, Iterator, Optional

import pytest

from .initialization import initialized_dirs
from .sim import FuseUnavailable, Simulator, fuse_available
from .status import WlcError

REQUIRE_ENV = "WLC_REQUIRE_SIM"
FUSE_DEVICE_ENV = "WLCSIM_FUSE_DEVICE"
TIMELINE_ENV = "WLCCTL_TIMELINE"

# How many of the last trace events a failed test's report shows when no
# wlcctl-timeline can draw the session.
REPORT_TRACE_EVENTS = 30

# How long the timeline of a failed test may take to draw.
TIMELINE_TIMEOUT_S = 60

# The running test's simulator, for its failure report.
_SIMULATOR = pytest.StashKey[Simulator]()


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("wlcsim", "wireless-charger driver simulator")
    group.addoption("--wlcsim", metavar="PATH", default=None,
                    help="wlcsim binary for the wlcsim fixture (default: $WLCSIM, then PATH)")
    group.addoption("--wlcctl-timeline", metavar="PATH", default=None,
                    help="wlcctl-timeline binary that draws a failed test's session "
                         f"(default: ${TIMELINE_ENV}, then PATH)")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "wlcsim_scenario(scenario): start the wlcsim fixture from this scenario "
        "(a file path or a dict)")


def fuse_device() -> str:
    """The device whose presence decides whether the simulator can run."""
    return os.environ.get(FUSE_DEVICE_ENV) or "/dev/fuse"


def require_fuse() -> None:
    """Skip the running test where FUSE is missing; fail it under WLC_REQUIRE_SIM=1."""
    if fuse_available():
        return
    device = fuse_device()
    if os.environ.get(REQUIRE_ENV) == "1":
        pytest.fail(f"{device} is missing but {REQUIRE_ENV}=1 requires the simulator",
                    pytrace=False)
    pytest.skip(f"{device} is missing: the simulator cannot run here "
                f"(set {REQUIRE_ENV}=1 to make this a failure)")


@pytest.hookimpl(hookwrapper=True)  # type: ignore[misc]  # pluggy's marker is untyped
def pytest_runtest_makereport(
    item: pytest.Item, call: pytest.CallInfo[None]
) -> Generator[None, Any, None]:
    # A failed test's report gets the simulator's messages and its session,
    # taken before the teardown removes them.
    outcome = yield
    report: pytest.TestReport = outcome.get_result()
    sim = item.stash.get(_SIMULATOR, None)
    if sim is None or not report.failed or report.when != "call":
        return
    if call.excinfo is not None and isinstance(call.excinfo.value, WlcError):
        unset = not_set_up_for(sim)
        if unset is not None:
            report.sections.append(("wlcproto.init() not called for this simulator", unset))
    report.sections.append(("wlcsim log", sim.log() or "(nothing)\n"))
    report.sections.append(session_section(sim, item.config.getoption("wlcctl_timeline")))


def not_set_up_for(sim: Simulator) -> Optional[str]:
    """Why the library in this process is not set up for ``sim``, or None
    when ``wlcproto.init`` last pointed it at ``sim``'s directories."""
    hint = "call wlcproto.init(**wlcsim.dirs) in the test before its first request\n"
    last = initialized_dirs()
    if last is None:
        return ("The library was never set up in this process (wlcproto.init() was not "
                "called);\n" + hint)
    for name, mine in sim.dirs.items():
        value = last[name]
        if value is not None and os.path.normpath(value) == os.path.normpath(mine):
            continue
        where = ("the library's default" if value is None
                 else value + ("" if os.path.isdir(value) else " (no longer there)"))
        return (f"The library reads the directories of an earlier wlcproto.init(), not "
                f"this test's simulator's: its {name} is {where}, the simulator's {mine};\n"
                + hint)
    return None


def find_timeline(path: Optional[str] = None) -> Optional[str]:
    """The wlcctl-timeline to draw with: ``path``, else ``$WLCCTL_TIMELINE``,
    else ``wlcctl-timeline`` on PATH; None when there is none."""
    chosen = path or os.environ.get(TIMELINE_ENV) or "wlcctl-timeline"
    if os.sep in chosen:
        return chosen if os.access(chosen, os.X_OK) and not os.path.isdir(chosen) else None
    return shutil.which(chosen)


def session_section(sim: Simulator, timeline_path: Optional[str]) -> tuple[str, str]:
    """The report section with ``sim``'s session: the text timeline, or the
    last trace events (with the reason) where it cannot be drawn."""
    try:
        traced = bool(sim.trace())
    except (OSError, ValueError):
        traced = True  # the reasons follow below
    if not traced:
        return ("wlcsim session", "(the simulator traced nothing)\n")
    timeline = find_timeline(timeline_path)
    if timeline is not None:
        try:
            drawn = subprocess.run([timeline, str(sim.trace_path)], capture_output=True,
                                   text=True, errors="replace", timeout=TIMELINE_TIMEOUT_S,
                                   check=False)
        except (OSError, subprocess.TimeoutExpired) as error:
            why = f"{timeline} did not run: {error}"
        else:
            if drawn.returncode == 0:
                return ("wlcsim session (wlcctl-timeline)", drawn.stdout or "(nothing)\n")
            why = f"{timeline} exited with {drawn.returncode}: {drawn.stderr.strip()}"
    else:
        why = (f"no wlcctl-timeline to draw the session: set {TIMELINE_ENV} or "
               f"--wlcctl-timeline to its path")
    try:
        events = [json.dumps(dict(e.fields)) for e in sim.trace()][-REPORT_TRACE_EVENTS:]
    except (OSError, ValueError) as error:
        # The report must not fail over a trace that cannot be read.
        return ("wlcsim trace", f"({why}; the trace is unreadable: {error})\n")
    return (f"wlcsim trace (last {len(events)} events)",
            f"({why})\n" + "".join(event + "\n" for event in events))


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
