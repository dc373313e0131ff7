# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The wlcsim fixture as a user's test suite sees it (run through pytester)."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

INNER_TESTS = """
import pytest
from pathlib import Path

def test_fails_with_a_mounted_simulator(wlcsim):
    Path("mount_point.txt").write_text(str(wlcsim.mount_point))
    wlcsim.fault("bad_crc")
    with pytest.raises(Exception):
        wlcsim.control("fault nope")
    assert False, "failing on purpose"

@pytest.mark.wlcsim_scenario({"attributes": {"alignment": "M2C"}})
def test_scenario_marker(wlcsim):
    assert (wlcsim.dev_dir / "alignment").read_text() == "M2C\\n"

def test_each_test_gets_a_fresh_simulator(wlcsim):
    assert wlcsim.state.faults == ()
    assert str(wlcsim.mount_point) != Path("mount_point.txt").read_text()
"""


def mounted(path: str) -> bool:
    return any(line.split()[1] == path for line in Path("/proc/mounts").read_text().splitlines())


@pytest.mark.parametrize("arguments", [[], ["-p", "wlcproto.pytest_plugin"]])
def test_fixture_unmounts_after_a_failure(pytester: pytest.Pytester,
                                          arguments: list[str]) -> None:
    pytester.makepyfile(test_inner=INNER_TESTS)
    result = pytester.runpytest_subprocess(*arguments, "-p", "no:cacheprovider")
    result.assert_outcomes(passed=2, failed=1)
    result.stdout.fnmatch_lines([
        "*failing on purpose*",
        "*- wlcsim log -*",
        "wlcsim: control: fault nope: unknown fault 'nope'",
        "*- wlcsim session (wlcctl-timeline) -*",
        "    0.000 ms  control       fault bad_crc",
        "    *.* ms  control       fault nope (refused: unknown fault 'nope')",
    ])
    assert "not called for this simulator" not in result.stdout.str()
    mount_point = (pytester.path / "mount_point.txt").read_text()
    assert not mounted(mount_point) and not Path(mount_point).parent.exists()


# A fixture that fails makes the test an error, in pytest's words.
@pytest.mark.parametrize("require, outcome", [(None, "skipped"), ("1", "errors")])
def test_missing_fuse_skips_unless_required(pytester: pytest.Pytester,
                                            monkeypatch: pytest.MonkeyPatch,
                                            require: str | None, outcome: str) -> None:
    monkeypatch.setenv("WLCSIM_FUSE_DEVICE", str(pytester.path / "no-fuse"))
    if require is None:
        monkeypatch.delenv("WLC_REQUIRE_SIM", raising=False)
    else:
        monkeypatch.setenv("WLC_REQUIRE_SIM", require)
    pytester.makepyfile(test_inner="def test_uses_it(wlcsim):\n    pass\n")
    result = pytester.runpytest_subprocess("-rs")
    result.assert_outcomes(**{outcome: 1})
    result.stdout.fnmatch_lines([f"*{pytester.path / 'no-fuse'} is missing*"])


def test_wlcsim_option_names_the_binary(pytester: pytest.Pytester) -> None:
    pytester.makepyfile(test_inner="def test_uses_it(wlcsim):\n    pass\n")
    result = pytester.runpytest_subprocess("--wlcsim", str(pytester.path / "nowhere"))
    result.assert_outcomes(errors=1)
    result.stdout.fnmatch_lines(["*nowhere: not an executable wlcsim*"])


# Run in this order in one process: the library is first never set up,
# then set up for one test's simulator only.
INIT_TESTS = """
import pytest
import wlcproto

def test_never_set_up(wlcsim):
    wlcproto.send_prop_request(5, b"", 1000)

def test_set_up(wlcsim):
    wlcproto.init(**wlcsim.dirs)
    assert wlcproto.send_prop_request(5, b"\\x01", 1000) == b"\\x01"

def test_set_up_for_the_previous_simulator(wlcsim):
    wlcproto.send_prop_request(5, b"", 1000)

def test_set_up_and_failing_for_its_own_reason(wlcsim):
    wlcproto.init(**wlcsim.dirs)
    wlcsim.fault("bad_crc")
    wlcproto.send_prop_request(5, b"", 1000)

def test_not_set_up_and_failing_for_another_reason(wlcsim, monkeypatch):
    monkeypatch.setattr(wlcproto.initialization, "_initialized", None)
    assert False, "no request at all"
"""

NOT_CALLED = "*- wlcproto.init() not called for this simulator -*"
HINT = "call wlcproto.init(**wlcsim.dirs) in the test before its first request"


def test_a_request_without_init_for_its_simulator_says_so(pytester: pytest.Pytester) -> None:
    pytester.makepyfile(test_inner=INIT_TESTS)
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider")
    result.assert_outcomes(passed=1, failed=4)
    # Each failure's report, after its "____ name ____" line.
    parts = re.split(r"^_+ (\w+) _+$", result.stdout.str(), flags=re.M)[1:]
    sections = dict(zip(parts[::2], parts[1::2]))
    expected = {
        "test_never_set_up": [
            "The library was never set up in this process (wlcproto.init() was not called);",
            HINT],
        "test_set_up_for_the_previous_simulator": [
            "The library reads the directories of an earlier wlcproto.init(), not this test's "
            "simulator's: its dev_dir is /*/mnt/wireless/device (no longer there), the "
            "simulator's /*/mnt/wireless/device;",
            HINT],
        "test_set_up_and_failing_for_its_own_reason": None,
        "test_not_set_up_and_failing_for_another_reason": None,
    }
    assert sorted(sections) == sorted(expected)
    for name, lines in expected.items():
        report = pytest.LineMatcher(sections[name].splitlines())
        if lines is None:
            report.no_fnmatch_line(NOT_CALLED)
        else:
            report.fnmatch_lines([NOT_CALLED, *lines])
    pytest.LineMatcher(sections["test_not_set_up_and_failing_for_another_reason"].splitlines(
    )).fnmatch_lines(["*- wlcsim session -*", "(the simulator traced nothing)"])


@pytest.mark.parametrize(
    "timeline, why",
    [
        ("nowhere", "(no wlcctl-timeline to draw the session: set WLCCTL_TIMELINE or "
                    "--wlcctl-timeline to its path)"),
        ("/bin/false", "(/bin/false exited with 1: )"),
    ],
)
def test_without_a_timeline_the_report_gives_the_last_events_and_why(
        pytester: pytest.Pytester, timeline: str, why: str) -> None:
    pytester.makepyfile(test_inner="""
def test_fails(wlcsim):
    wlcsim.fault("bad_crc")
    assert False
""")
    path = str(pytester.path / timeline) if timeline == "nowhere" else timeline
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider", "--wlcctl-timeline", path)
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines([
        "*- wlcsim trace (last 1 events) -*",
        why,
        '{"ts_ns": *, "ev": "control", "pid": *, "cmd": "fault bad_crc", "ok": true}',
    ])
