# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""scripts/check-pipelines.py: which pipelines it finds (the format step runs
it on the tree)."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
CHECKER = SOURCE / "scripts" / "check-pipelines.py"

# (script body after `set -euo pipefail`, whether it must be found)
CASES = [
    ("readelf -S lib.so | grep -q '\\.debug_info' || fail", True),
    ("tr -s ' ' <log | grep -qF \"$reason\"", True),
    ("if ! dpkg-query -W p | grep -q 'ok installed'; then :; fi", True),
    ("cmd | grep --quiet x", True),
    ("cmd | grep -m1 x", True),
    ("cmd | grep --max-count=1 x", True),
    ("cmd | grep -l x", True),
    ("cmd | LC_ALL=C grep -q x", True),
    ("cmd |\n  grep -q x", True),
    ("cmd \\\n  | head -n 1", True),
    ("echo \"model $(lscpu | sed -n p | head -n1)\"", True),
    ("x=$(cmd | head -c 4)", True),
    ("cmd | read -r first", True),
    # Readers that read to the end, and searches without a pipe.
    ("cmd | grep -c x", False),
    ("cmd | grep -v x | sort", False),
    ("cmd | tail -n 1", False),
    ("grep -q x file", False),
    ("out=$(cmd); [[ $out == *x* ]]", False),
    ("grep -q x <<<\"$out\"", False),
    ("cmd || grep -q x file", False),
    ("grep -e -q file | sort", False),
    ("# cmd | grep -q x", False),
]


class CheckPipelinesTest(unittest.TestCase):
    def run_checker(self, *arguments: str) -> "subprocess.CompletedProcess[str]":
        return subprocess.run([sys.executable, str(CHECKER), *arguments],
                              capture_output=True, text=True, check=False)

    def test_cases(self) -> None:
        with tempfile.TemporaryDirectory() as work:
            for body, found in CASES:
                with self.subTest(body=body):
                    script = Path(work) / "script.sh"
                    script.write_text("#!/usr/bin/env bash\nset -euo pipefail\n" + body + "\n")
                    result = self.run_checker(str(script))
                    self.assertEqual(result.returncode, 1 if found else 0, result.stdout + result.stderr)
                    if found:
                        self.assertRegex(result.stdout, rf"^{script}:3: a pipe into `[^`]+` under pipefail")

    def test_without_pipefail_nothing_is_found(self) -> None:
        with tempfile.TemporaryDirectory() as work:
            script = Path(work) / "script.sh"
            script.write_text("#!/bin/sh\nset -eu\ncmd | grep -q x\n")
            self.assertEqual(self.run_checker(str(script)).returncode, 0)

    def test_a_sourced_library_is_read_as_under_pipefail(self) -> None:
        # scripts/lib/*.sh have no #! line and no `set`: they run in the
        # shell of the script that sources them, .ci/run's pipefail included.
        with tempfile.TemporaryDirectory() as work:
            library = Path(work) / "lib.sh"
            library.write_text("# shellcheck shell=bash\nstep() {\n  cmd | grep -q x\n}\n")
            result = self.run_checker(str(library))
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertRegex(result.stdout, rf"^{library}:3: a pipe into `grep -q` under pipefail")


if __name__ == "__main__":
    unittest.main()
