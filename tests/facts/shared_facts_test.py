#!/usr/bin/python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Every copy of a shared fact agrees with the place that defines it.

Status codes and names: include/wlcproto.h defines them; wlcctl's
status_names.cpp and the Python package's status.py name them again.
Header constants (buffer sizes, info indexes, alignment states): the header,
and python/src/wlcproto/constants.py. Fault names: `wlcsim --list-faults`,
and the test bed (libs/testbed), the Python simulator package, the shell
completion and wlcsim's manual page.

A code or fault added on one side and not on the other fails here. Reads the
tree at $WLC_SOURCE_DIR. With --simulator it runs only the checks that need
the simulator (at $WLCSIM, which must be set), without it only the others:
ctest runs the two as tests of their own, the second where the build has a
simulator, so that neither reads as passed when it did not run.
"""

from __future__ import annotations

import ast
import os
import re
import subprocess
import sys
import unittest
from pathlib import Path
from typing import Any

SOURCE = Path(os.environ.get("WLC_SOURCE_DIR", Path(__file__).resolve().parents[2]))
WLCSIM = os.environ.get("WLCSIM", "")


def read(relative: str) -> str:
    return (SOURCE / relative).read_text(encoding="utf-8")


def header_defines(prefix: str) -> dict[str, int]:
    """The header's `#define PREFIX... NUMBER` lines, name to value."""
    pattern = re.compile(r"^#define\s+(" + prefix + r"\w*)\s+(0x[0-9a-fA-F]+|\d+)u?\b", re.M)
    return {name: int(value, 0) for name, value in pattern.findall(read("include/wlcproto.h"))}


def python_module(relative: str) -> dict[str, Any]:
    """The names a module of the Python package defines, without importing
    the package (whose import loads the library)."""
    namespace: dict[str, Any] = {"__name__": "wlcproto_fact_check"}
    exec(compile(read(relative), relative, "exec"), namespace)
    return namespace


def status_codes() -> dict[str, int]:
    codes = header_defines("WLC_(?:OK|ERR_)")
    assert codes, "no status codes found in include/wlcproto.h"
    return codes


class StatusNames(unittest.TestCase):
    def test_wlcctl_names_every_header_code_by_its_own_name(self) -> None:
        text = read("tools/wlcctl/output/status_names.cpp")
        cases = re.findall(r'case\s+(\w+)\s*:\s*return\s+"(\w+)"', text)
        self.assertTrue(cases, "no status cases found in status_names.cpp")
        for macro, name in cases:
            self.assertEqual(macro, name, "status_names.cpp names a code by another name")
        self.assertEqual(sorted(macro for macro, _ in cases), sorted(status_codes()))

    def test_python_codes_and_names_match_the_header(self) -> None:
        status = python_module("python/src/wlcproto/status.py")
        defined = {name: value for name, value in status.items() if re.fullmatch(r"WLC_(OK|ERR_\w+)", name)}
        self.assertEqual(defined, status_codes())
        names = dict(status["_NAMES"])
        # initWlcProto's own failure value is named too; it is no status code.
        self.assertEqual(names.pop(status["INIT_FAILED"]), "INIT_FAILED")
        self.assertEqual(names, {value: name for name, value in status_codes().items()})


class HeaderConstants(unittest.TestCase):
    def setUp(self) -> None:
        self.constants = python_module("python/src/wlcproto/constants.py")

    def test_sizes_and_flags(self) -> None:
        header = header_defines("WLC_(?:BUFFER_SIZE|MAX_FRAME_PAYLOAD|FWUPDATE_)")
        self.assertIn("WLC_BUFFER_SIZE", header)
        python = {name: self.constants[name] for name in header if name in self.constants}
        self.assertEqual(python, header)

    def test_enumerations(self) -> None:
        for enum_name, prefix in (("InfoId", "WLC_INFO_"), ("AlignmentState", "ALIGNMENT_STATE_")):
            with self.subTest(enum_name):
                header = {name[len(prefix):]: value for name, value in header_defines(prefix).items()}
                self.assertTrue(header, f"no {prefix}* defines in the header")
                members = {member.name: member.value for member in self.constants[enum_name]}
                self.assertEqual(members, header)


def simulator_faults() -> dict[str, str]:
    """`wlcsim --list-faults`: fault name to the arguments it takes."""
    output = subprocess.run([WLCSIM, "--list-faults"], check=True, capture_output=True, text=True).stdout
    faults = {}
    for line in output.splitlines():
        name, _, args = line.partition(" ")
        faults[name] = args
    if not faults:
        raise AssertionError("wlcsim --list-faults listed nothing")
    return faults


def takes_no_required_argument(args: str) -> bool:
    return all(word.startswith("[") for word in args.split())


class FaultNames(unittest.TestCase):
    needs_simulator = True

    def setUp(self) -> None:
        self.assertTrue(WLCSIM, "WLCSIM is not set: the simulator's checks cannot run")
        self.faults = simulator_faults()

    def test_testbed_fault_enum_holds_exactly_the_argument_free_faults(self) -> None:
        text = read("libs/testbed/testbed.cpp")
        names = re.findall(r'case\s+Fault::\w+\s*:\s*return\s+"(\w+)"', text)
        self.assertTrue(names, "no faultName cases found in testbed.cpp")
        self.assertEqual(sorted(names), sorted(name for name, args in self.faults.items() if not args))

    def test_testbed_has_a_call_for_every_fault_with_arguments(self) -> None:
        header = read("libs/testbed/include/wlcsim/testbed.h")
        for name, args in self.faults.items():
            if not args:
                continue
            with self.subTest(name):
                # spurious_txdone and spurious_rxdone share spurious(FLAG).
                words = name.split("_")
                stem = "spurious" if words[0] == "spurious" else words[0] + "".join(
                    w.title() for w in words[1:])
                self.assertRegex(header, r"\bvoid\s+" + stem + r"\(")

    def test_python_fault_names_are_the_simulator_faults_without_required_arguments(self) -> None:
        tree = ast.parse(read("python/src/wlcproto/sim/simulator.py"))
        literal: list[str] = []
        for node in ast.walk(tree):
            if isinstance(node, ast.Assign) and any(
                    isinstance(t, ast.Name) and t.id == "FaultName" for t in node.targets):
                assert isinstance(node.value, ast.Subscript)
                literal = [ast.literal_eval(e) for e in ast.walk(node.value.slice)
                           if isinstance(e, ast.Constant)]
        self.assertTrue(literal, "no FaultName literal in simulator.py")
        expected = sorted(name for name, args in self.faults.items() if takes_no_required_argument(args))
        self.assertEqual(sorted(literal), expected)

    def test_manual_page_names_every_fault_with_its_arguments(self) -> None:
        # "**fault refuse** *ATTR* [*ERRNO*]", two faults a line at most.
        described = {}
        for line in read("docs/man/wlcsim.1.md").splitlines():
            if line.startswith("**fault "):
                for entry in line.split(", "):
                    words = entry.replace("*", "").split()
                    described[words[1]] = " ".join(words[2:])
        # Not faults: the limits of one ("fault once FAULT").
        del described["once"], described["times"]
        self.assertEqual(list(described.items()), list(self.faults.items()))

    def test_shell_completion_offers_every_fault(self) -> None:
        text = read("tools/wlcctl/completion/wlcctl.bash")
        match = re.search(r'^_wlcsim_faults="([^"]*)"', text, re.M)
        assert match, "no _wlcsim_faults in the completion"
        self.assertEqual(match.group(1).split(), list(self.faults))

    def test_python_has_a_method_for_every_fault_with_required_arguments(self) -> None:
        text = read("python/src/wlcproto/sim/simulator.py")
        for name, args in self.faults.items():
            if takes_no_required_argument(args):
                continue
            with self.subTest(name):
                self.assertRegex(text, r"\n    def " + name + r"\(self")


SIMULATOR_PART = "--simulator" in sys.argv[1:]


def load_tests(loader: unittest.TestLoader, tests: unittest.TestSuite, pattern: Any) -> unittest.TestSuite:
    """The checks of the part asked for: those that need the simulator, or
    the others."""
    suite = unittest.TestSuite()
    for case in list(globals().values()):
        if isinstance(case, type) and issubclass(case, unittest.TestCase):
            if getattr(case, "needs_simulator", False) == SIMULATOR_PART:
                suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    unittest.main(argv=[arg for arg in sys.argv if arg != "--simulator"])
