#!/usr/bin/python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""A GTEST_SKIP reaches ctest's count of skipped tests.

A googletest binary that ctest runs as one test exits 0 when one of its
cases calls GTEST_SKIP, and ctest would count it as passed. Each ctest test
that runs a googletest binary must therefore be one case of it
(gtest_discover_tests, which also gives it SKIP_REGULAR_EXPRESSION), or at
least carry that expression itself, so that a case's skip makes the test
skipped. Reads the tests of the build tree at argv[1] (ctest --show-only).
"""

from __future__ import annotations

import json
import re
import subprocess
import sys
import unittest
from pathlib import Path
from typing import Any

BUILD = Path(sys.argv.pop(1)) if len(sys.argv) > 1 else Path("build")
# What googletest writes for a skipped case.
SKIPPED_MARK = "[  SKIPPED ]"


def is_googletest_binary(path: Path) -> bool:
    try:
        return b"gtest_list_tests" in path.read_bytes()
    except OSError:
        return False


def ctest_tests(build: Path) -> list[dict[str, Any]]:
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                         capture_output=True, text=True).stdout
    tests: list[dict[str, Any]] = json.loads(out)["tests"]
    return tests


def skip_expressions(test: dict[str, Any]) -> list[str]:
    for prop in test.get("properties", []):
        if prop["name"] == "SKIP_REGULAR_EXPRESSION":
            return list(prop["value"])
    return []


def uncounted_skips(tests: list[dict[str, Any]]) -> list[str]:
    """The names of the tests that run a googletest binary and would read a
    skipped case as passed."""
    names = []
    for test in tests:
        command = test.get("command") or []
        # The program ctest runs, after the emulator of a cross build (a
        # shell that runs a binary to judge its exit status is no such test).
        words = command[1:2] if command and Path(command[0]).name.startswith("qemu-") else command[:1]
        if not any(is_googletest_binary(Path(word)) for word in words):
            continue
        if not any(re.search(expression, SKIPPED_MARK) for expression in skip_expressions(test)):
            names.append(test["name"])
    return names


class GoogletestSkips(unittest.TestCase):
    def test_every_googletest_binary_counts_a_skipped_case_as_skipped(self) -> None:
        tests = ctest_tests(BUILD)
        self.assertTrue(any(is_googletest_binary(Path(w)) for t in tests for w in t.get("command") or []),
                        f"no googletest binary among the tests of {BUILD}")
        self.assertEqual(uncounted_skips(tests), [])

    def test_a_single_test_without_the_expression_is_found(self) -> None:
        binary = next(Path(w) for t in ctest_tests(BUILD) for w in t.get("command") or []
                      if is_googletest_binary(Path(w)))
        whole = {"name": "whole_suite", "command": [str(binary)],
                 "properties": [{"name": "SKIP_RETURN_CODE", "value": 77}]}
        marked = {"name": "marked", "command": [str(binary)],
                  "properties": [{"name": "SKIP_REGULAR_EXPRESSION", "value": ["\\[  SKIPPED \\]"]}]}
        script = {"name": "script", "command": ["/bin/sh", "-c", "true"]}
        self.assertEqual(uncounted_skips([whole, marked, script]), ["whole_suite"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
