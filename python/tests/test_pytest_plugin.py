"""The wlcsim fixture as a user's test suite sees it (run through pytester)."""

from __future__ import annotations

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
        "*- wlcsim trace (last 2 events) -*",
        '{"ts_ns": *, "ev": "control", "pid": *, "cmd": "fault bad_crc", "ok": true}',
    ])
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
