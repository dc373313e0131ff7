#!/usr/bin/python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Reads KTAP files with the kernel's own parser and with our count.

usage: ktap_counts.py --kunit DIR FILE...

DIR is the kernel's tools/testing/kunit (from a linux-source tarball). For
each FILE, the kernel's parser (kunit_parser.parse_run_tests, what
"kunit.py parse FILE" runs) counts passed, failed and skipped tests; so does
a plain reading of the file's result lines, where a result with results
nested above it is a parent and only its subtests count. Prints both per
file; exits 1 when they differ for any file or the parser found errors.
"""
import argparse
import importlib
import io
import re
import sys
from typing import List, Tuple


def own_counts(lines: List[str]) -> Tuple[int, int, int]:
    results: List[Tuple[int, str, str]] = []
    for line in lines:
        m = re.match(r"^(\s*)(ok|not ok) \d+ (.*)$", line.rstrip("\n"))
        if m:
            results.append((len(m.group(1)), m.group(2), m.group(3)))
    passed = failed = skipped = 0
    for i, (indent, verdict, rest) in enumerate(results):
        if i > 0 and results[i - 1][0] > indent:
            continue  # a parent: its subtests were counted
        if "# SKIP" in rest:
            skipped += 1
        elif verdict == "ok":
            passed += 1
        else:
            failed += 1
    return passed, failed, skipped


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--kunit", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    # The kernel's own modules, found only at run time (the tree has no
    # copy of them), so they are imported by name.
    sys.path.insert(0, args.kunit)
    kunit_parser = importlib.import_module("kunit_parser")
    kunit_printer = importlib.import_module("kunit_printer")

    # The parser's own report of each test goes nowhere: the counts are
    # what is compared.
    setattr(kunit_parser, "stdout", kunit_printer.Printer(io.StringIO()))

    status = 0
    for name in args.files:
        with open(name, errors="backslashreplace") as f:
            lines = f.readlines()
        test = kunit_parser.parse_run_tests(lines)
        c = test.counts
        theirs = (c.passed, c.failed, c.skipped)
        ours = own_counts(lines)
        same = theirs == ours and c.errors == 0 and c.crashed == 0
        print(f"{name}: kunit.py passed {theirs[0]} failed {theirs[1]} skipped {theirs[2]}"
              f" (errors {c.errors}); the file {ours[0]} {ours[1]} {ours[2]}: "
              + ("same" if same else "DIFFERENT"))
        if not same:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
