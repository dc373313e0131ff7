"""The lab example runs from start to end and prints its report."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

from wlcproto.pytest_plugin import require_fuse

EXAMPLE = Path(__file__).resolve().parent.parent / "examples" / "lab_scenario.py"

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
