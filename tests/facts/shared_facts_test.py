#!/usr/bin/python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Every copy of a shared fact agrees with the place that defines it.

Status codes and names: include/wlcproto.h defines them; wlcctl's
status_names.cpp and the Python package's status.py name them again.
Header constants (buffer sizes, info indexes, alignment states): the header,
and python/src/wlcproto/constants.py. Fault names: `wlcsim --list-faults`,
and the test bed (libs/testbed), the Python simulator package, the shell
completion and wlcsim's manual page. The driver's attributes: the library's
paths table (src/setup/attribute_paths.cpp) and the tools' one table, as
`wlcsim --list-attributes` prints it, the fuzz corpus maker's list and the
trees of the mount that wlcsim's manual page and README draw. The
frame's CRC-8: the fuzz corpus maker's and the frames of
tests/facts/answer_frames.txt, which frame_codec_test.cpp holds the
library and the tools' codec to. The test bed core's C interface
(libs/testbed/include/wlcsim/testbed_core.h): the Python layer's ctypes
mirror of its structs and calls (python/src/wlcproto/sim/_library.py),
which nothing else would check (Rust's binding is generated from it).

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


def answer_frames() -> list[tuple[str, bytes, str]]:
    """tests/facts/answer_frames.txt: name, bytes and CRC verdict of each."""
    rows = []
    for line in read("tests/facts/answer_frames.txt").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, _sequence, hex_text, crc, _check = line.split()
        rows.append((name, b"" if hex_text == "-" else bytes.fromhex(hex_text), crc))
    assert rows, "answer_frames.txt holds no frames"
    return rows


TESTBED_HEADER = "libs/testbed/include/wlcsim/testbed_core.h"
TESTBED_PYTHON = "python/src/wlcproto/sim/_library.py"

# How the Python layer spells each C type of the header's structs.
CTYPES_OF = {
    "int": "_int",
    "long long": "ctypes.c_longlong",
    "size_t": "_size",
    "const char *": "_str",
    "const char *const *": "ctypes.POINTER(_str)",
    "const uint8_t *": "ctypes.POINTER(ctypes.c_uint8)",
}


def without_comments(text: str) -> str:
    return re.sub(r"/\*.*?\*/", " ", text, flags=re.S)


def c_struct_fields(struct: str) -> list[tuple[str, str]]:
    """The fields of `struct NAME { ... };` in the test bed header: (name,
    type with its pointer stars), in order."""
    body = re.search(r"struct " + struct + r" \{(.*?)\};", without_comments(read(TESTBED_HEADER)), re.S)
    assert body, f"struct {struct} not found in {TESTBED_HEADER}"
    fields = []
    for declaration in body.group(1).split(";"):
        declaration = " ".join(declaration.split())
        if not declaration:
            continue
        match = re.fullmatch(r"(.*?[\s*])(\w+)", declaration)
        assert match, f"cannot read the field {declaration!r} of struct {struct}"
        c_type = re.sub(r"\s*\*\s*", " *", match.group(1).strip()).replace("* *", "**")
        fields.append((match.group(2), c_type))
    return fields


def c_functions() -> list[tuple[str, int]]:
    """The header's exported calls, in order, with their number of
    parameters."""
    calls = []
    text = without_comments(read(TESTBED_HEADER))
    for match in re.finditer(r"WLCSIM_TB_API[^;(]*?\b(wlcsim_tb_\w+)\s*\(", text):
        depth, start, commas = 1, match.end(), 0
        index = start
        while depth:
            depth += {"(": 1, ")": -1}.get(text[index], 0)
            commas += text[index] == "," and depth == 1
            index += 1
        parameters = text[start:index - 1].strip()
        calls.append((match.group(1), 0 if parameters == "void" else commas + 1))
    return calls


def python_ctypes_mirror() -> tuple[dict[str, list[tuple[str, str]]], list[tuple[str, int]]]:
    """The Python layer's structs (class name to its _fields_ as (name,
    type expression)) and PROTOTYPES (name, number of argtypes), read
    without importing the package."""
    tree = ast.parse(read(TESTBED_PYTHON))
    structs: dict[str, list[tuple[str, str]]] = {}
    prototypes: list[tuple[str, int]] = []
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            for item in node.body:
                if (isinstance(item, ast.Assign) and isinstance(item.targets[0], ast.Name)
                        and item.targets[0].id == "_fields_" and isinstance(item.value, ast.List)):
                    structs[node.name] = [
                        (ast.literal_eval(pair.elts[0]), ast.unparse(pair.elts[1]))
                        for pair in item.value.elts if isinstance(pair, ast.Tuple)
                    ]
        if (isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)
                and node.target.id == "PROTOTYPES" and isinstance(node.value, ast.Dict)):
            for key, value in zip(node.value.keys, node.value.values):
                assert isinstance(key, ast.Constant) and isinstance(value, ast.Tuple)
                argtypes = value.elts[1]
                assert isinstance(argtypes, ast.Tuple)
                prototypes.append((key.value, len(argtypes.elts)))
    return structs, prototypes


class TestbedCoreBinding(unittest.TestCase):
    """A field or call added to the core's header and not to the Python
    layer (or given another type there) would be read at the wrong offset
    or called with the wrong arguments without any error: this fails
    instead."""

    STRUCTS = {"wlcsim_tb_options": "Options", "wlcsim_tb_event": "Event",
               "wlcsim_tb_table_entry": "TableEntry"}

    def test_each_struct_is_mirrored_field_by_field_with_its_type(self) -> None:
        structs, _ = python_ctypes_mirror()
        for c_name, python_name in self.STRUCTS.items():
            with self.subTest(struct=c_name):
                expected = [(name, CTYPES_OF.get(c_type, f"<no ctypes spelling for {c_type!r}>"))
                            for name, c_type in c_struct_fields(c_name)]
                self.assertEqual(structs.get(python_name), expected,
                                 f"{TESTBED_PYTHON}'s {python_name} against struct {c_name}")

    def test_every_call_is_declared_in_the_order_of_the_header_with_its_arguments(self) -> None:
        _, prototypes = python_ctypes_mirror()
        calls = c_functions()
        self.assertGreater(len(calls), 30)
        self.assertEqual(prototypes, calls)


class FuzzCorpusMaker(unittest.TestCase):
    def setUp(self) -> None:
        self.maker = python_module("fuzz/make_corpus.py")

    def test_crc8_judges_every_frame_of_the_table_as_it_says(self) -> None:
        for name, frame, crc in answer_frames():
            if crc == "-":
                continue
            with self.subTest(name):
                end = frame[1] + 2
                computed = self.maker["crc8"](frame[:end])
                self.assertEqual("ok" if computed == frame[end] else "bad", crc,
                                 f"make_corpus.py's CRC-8 of {frame[:end].hex()} is {computed:02x}")

    def test_frame_builds_the_good_frames_of_the_table(self) -> None:
        for name, frame, crc in answer_frames():
            if crc != "ok":
                continue
            with self.subTest(name):
                payload = frame[2:2 + frame[1]]
                built = self.maker["frame"](frame[0] & 0x1F, frame[0] >> 5, payload)
                self.assertEqual(built.hex(), frame[:3 + frame[1]].hex())


def simulator_attributes() -> list[dict[str, str]]:
    """`wlcsim --list-attributes`, a dict of its columns per line."""
    output = subprocess.run([WLCSIM, "--list-attributes"], check=True, capture_output=True, text=True).stdout
    columns = ("role", "directory", "access", "presence", "mode", "path")
    rows = []
    for line in output.splitlines():
        words = line.split()
        if len(words) != len(columns):
            raise AssertionError(
                f"wlcsim --list-attributes: {line!r} has not the {len(columns)} columns {columns}")
        rows.append(dict(zip(columns, words)))
    if not rows:
        raise AssertionError("wlcsim --list-attributes listed nothing")
    return rows


def pictured_files(text: str) -> list[str]:
    """The files of the first tree drawn under "MOUNTPOINT/" in a page, as
    paths under it: a name ending in "/" opens a directory at its
    indentation, the other names before a comment (two blanks or more) are
    its files."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.strip() == "MOUNTPOINT/")
    base = len(lines[start]) - len(lines[start].lstrip())
    directories: list[tuple[int, str]] = []
    files = []
    for line in lines[start + 1:]:
        indent = len(line) - len(line.lstrip())
        if not line.strip() or indent <= base or line.strip().startswith("```"):
            break
        while directories and directories[-1][0] >= indent:
            directories.pop()
        names = re.split(r"\s{2,}", line.strip())[0].split()
        if len(names) == 1 and names[0].endswith("/"):
            directories.append((indent, names[0].rstrip("/")))
            continue
        prefix = "/".join(name for _, name in directories)
        files += [f"{prefix}/{name}" if prefix else name for name in names]
    return files


# The library's names of its three directories, and the table's.
LIBRARY_DIRECTORIES = {"kDeviceDir": "device", "kPowerSupplyDir": "power-supply", "kBatteryDir": "battery"}


def library_paths() -> tuple[list[tuple[str, str]], set[str]]:
    """The library's paths table: (file, directory) in the order set-up
    builds them, and the files it looks for in the battery directory when
    the device directory has none."""
    text = read("src/setup/attribute_paths.cpp")
    entries = re.findall(r'\{"(\w+)", &AttributePaths::(\w+), (k\w+Dir)\}', text)
    assert entries, "no kPathEntries rows found in src/setup/attribute_paths.cpp"
    for name, slot, _ in entries:
        assert name == slot, f"attribute_paths.cpp keeps {name} in the slot {slot}"
    fallbacks = set(re.findall(r"entry\.slot == &AttributePaths::(\w+)[^{]*\{[^}]*directories\[kBatteryDir\]",
                               text))
    assert fallbacks, "no fallback to the battery directory found in src/setup/attribute_paths.cpp"
    return [(name, LIBRARY_DIRECTORIES[directory]) for name, _, directory in entries], fallbacks


class DriverAttributes(unittest.TestCase):
    needs_simulator = True

    def setUp(self) -> None:
        self.assertTrue(WLCSIM, "WLCSIM is not set: the simulator's checks cannot run")
        self.table = simulator_attributes()
        # The battery directory holds second places only: "battery/NAME".
        self.first_places = [row for row in self.table if row["directory"] != "battery"]

    def test_every_library_path_is_in_the_table_with_its_directory(self) -> None:
        library, fallbacks = library_paths()
        table = {row["role"]: row["directory"] for row in self.first_places}
        differences = []
        for name, directory in library:
            if name not in table:
                differences.append(f"{name}: the library builds its path in the {directory} directory; "
                                   "the table has no such attribute")
            elif table[name] != directory:
                differences.append(f"{name}: the library builds its path in the {directory} directory, "
                                   f"the table puts it in {table[name]}")
        for name in table.keys() - {name for name, _ in library}:
            differences.append(
                f"{name}: in the table ({table[name]} directory), but the library has no path of it")
        seconds = {row["role"] for row in self.table if row["directory"] == "battery"}
        for name in fallbacks - {role.split("/", 1)[1] for role in seconds}:
            differences.append(f"{name}: the library falls back to the battery directory's; "
                               f"the table has no battery/{name}")
        for role in seconds:
            if role.split("/", 1)[1] not in fallbacks:
                differences.append(
                    f"{role}: in the table, but the library never looks in the battery directory for it")
        self.assertEqual(differences, [], "\n".join(differences))

    def test_the_pictured_trees_show_the_mounted_attributes(self) -> None:
        # The trees under MOUNTPOINT/ of wlcsim's manual page and README.
        mounted = sorted(row["path"] for row in self.table)
        for relative in ("docs/man/wlcsim.1.md", "tools/wlcsim/README.md"):
            with self.subTest(relative):
                shown = [path for path in pictured_files(read(relative)) if not path.startswith("control/")]
                missing = sorted(set(mounted) - set(shown))
                extra = sorted(set(shown) - set(mounted))
                self.assertEqual((missing, extra), ([], []),
                                 f"{relative}'s tree lacks {missing} and shows {extra}, "
                                 "which wlcsim does not mount")
                self.assertEqual(len(shown), len(set(shown)), f"{relative}'s tree shows a file twice")

    def test_table_lists_the_library_paths_in_its_order(self) -> None:
        library, _ = library_paths()
        self.assertEqual([row["role"] for row in self.first_places], [name for name, _ in library])

    def test_fuzz_corpus_maker_numbers_the_attributes_as_the_fuzz_target(self) -> None:
        # The fuzz target numbers its input's fields by the table, without
        # the second places; the corpus maker writes them by its own list.
        maker = python_module("fuzz/make_corpus.py")
        self.assertEqual(maker["ATTRS"], [row["role"] for row in self.first_places])
        self.assertEqual(maker["ABSENT"], len(self.first_places))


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
