# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The lab example runs from start to end and prints its report."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

from wlcproto.pytest_plugin import require_fuse

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"
EXAMPLE = EXAMPLES / "lab_scenario.py"
FIXTURE_EXAMPLE = EXAMPLES / "test_with_the_fixture.py"
README = EXAMPLES.parent / "README.md"

REPORT = """\
charger: serial 0x12345678 type 0x12, manufacturer 0x1234
capabilities: qispec 13, compatibility 1, maxpower 15, negopower 10, txlimitreason 0
request 0x05: answer 0102aabb0501cc, item 0x05 = cc
alignment "M2C": M2C
alignment "(12,-5)": OK, offset x=12 y=-5
alignment "80": OK, 80 %
request 0x05 with the pad silent: WLC_ERR_TIMEOUT (9), channel resets 1
request 0x05 after recovery: answer 0102aabb0501cc
request 0x06 refused by the pad: pad error 0x20 (32)
simulator: 4 transmissions, 3 answers, 1 channel reset(s)
"""


def test_lab_scenario_prints_its_report() -> None:
    require_fuse()
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True,
                         timeout=120)
    assert (run.returncode, run.stdout) == (0, REPORT), run.stderr
    assert "E/wlcproto: Received error 20\n" in run.stderr


def test_lab_scenario_reports_a_missing_simulator() -> None:
    run = subprocess.run([sys.executable, str(EXAMPLE), "--wlcsim", "/nonexistent/wlcsim"],
                         capture_output=True, text=True, timeout=120)
    assert (run.returncode, run.stdout) == (1, "")
    assert run.stderr == "lab_scenario: /nonexistent/wlcsim: not an executable wlcsim\n"


def test_the_typed_fixture_example_passes_and_the_readme_shows_it() -> None:
    require_fuse()
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                          str(FIXTURE_EXAMPLE)], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "5 passed" in run.stdout
    example = FIXTURE_EXAMPLE.read_text()
    assert f"```python\n{example}```\n" in README.read_text()
