#!/usr/bin/python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Finds pipelines that fail at random under `set -o pipefail`.

A reader that stops before its input ends (`grep -q`, `grep -m`, `grep -l`,
`head`, `read`) leaves the writer before it to die of SIGPIPE on its next
write. Under pipefail the pipeline then fails with 141, even though the
reader found what it looked for: whether it does depends on how the writer's
output falls into writes and on the machine's load, so a check passes alone
and fails on a busy CI machine. Such a check captures the output first
(`out=$(cmd)`; `[[ $out == *text* ]]`) instead.

usage: scripts/check-pipelines.py [FILE...]
  Without FILEs, every shell script of the tree (tracked *.sh and *.bash
  files, .ci/run) is read. A script is read when it says pipefail; a file
  without a #! line (a library that scripts source) always is. Each finding is printed as FILE:LINE: TEXT;
  the exit status is 1 when there is one.
"""

import shlex
import subprocess
import sys
from pathlib import Path
from typing import Iterator, List, Optional, Tuple

# grep's options that end its reading early, short and long.
GREP_EARLY_SHORT = set("qslLm")
GREP_EARLY_LONG = ("--quiet", "--silent", "--files-with-matches", "--files-without-match", "--max-count")
# Words that can stand before the command of a pipeline's part.
PREFIX_WORDS = {"!", "command", "exec", "time", "env", "LC_ALL=C"}


def logical_lines(text: str) -> Iterator[Tuple[int, str]]:
    """Yields (first line number, text) with continued lines joined: a line
    ending in a backslash or in a pipe goes on in the next one."""
    start: Optional[int] = None
    parts: List[str] = []
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("#"):
            continue
        if start is None:
            start = number
        stripped = line.rstrip()
        if stripped.endswith("\\"):
            parts.append(stripped[:-1])
            continue
        parts.append(stripped)
        if stripped.endswith("|") or stripped.endswith("||") or stripped.endswith("&&"):
            continue
        yield start, " ".join(parts)
        start, parts = None, []
    if parts and start is not None:
        yield start, " ".join(parts)


def grep_stops_early(words: List[str]) -> bool:
    for word in words[1:]:
        if word == "--":
            break
        if word.startswith("--"):
            if word.split("=", 1)[0] in GREP_EARLY_LONG:
                return True
        elif word.startswith("-") and len(word) > 1:
            # -e and -f take the rest of the word as their argument.
            for letter in word[1:]:
                if letter in GREP_EARLY_SHORT:
                    return True
                if letter in "ef":
                    break
    return False


def early_reader(words: List[str]) -> Optional[str]:
    """The reader that ends its input early, if the command `words` is one."""
    while words and (words[0] in PREFIX_WORDS or "=" in words[0] and not words[0].startswith("-")):
        words = words[1:]
    if not words:
        return None
    name = Path(words[0]).name
    if name in ("grep", "egrep", "fgrep") and grep_stops_early(words):
        return " ".join(words[:2])
    if name in ("head", "read"):
        return name
    return None


def line_findings(line: str) -> Iterator[str]:
    lexer = shlex.shlex(line, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    lexer.commenters = ""
    try:
        tokens = list(lexer)
    except ValueError:
        # An open quote: the rest of a here-document or a multi-line
        # string, which is no pipeline of this line.
        return
    after_pipe = False
    command: List[str] = []
    for token in tokens + [";"]:
        if "$(" in token:
            # A command substitution inside a quoted word has pipelines of
            # its own.
            yield from line_findings(token[token.index("$(") + 2:])
        if token in ("|", "|&", ";", "||", "&&", "&", "(", ")", ";;", "{", "}"):
            if after_pipe:
                reader = early_reader(command)
                if reader:
                    yield f"a pipe into `{reader}` under pipefail: the writer can die of SIGPIPE"
            after_pipe = token in ("|", "|&")
            command = []
        else:
            command.append(token)


def findings(path: Path) -> Iterator[Tuple[int, str]]:
    text = path.read_text(errors="replace")
    # A file without a #! line is a library that scripts source (as
    # scripts/lib/*.sh): it runs in their shell, under their pipefail.
    if "pipefail" not in text and text.startswith("#!"):
        return
    for number, line in logical_lines(text):
        for finding in line_findings(line):
            yield number, finding


def tree_scripts() -> List[Path]:
    top = Path(__file__).resolve().parent.parent
    listed = subprocess.run(
        ["git", "-C", str(top), "ls-files", "-z", "--", "*.sh", "*.bash", ".ci/run"],
        check=True, capture_output=True, text=True).stdout
    return [top / name for name in listed.split("\0") if name]


def main(arguments: List[str]) -> int:
    paths = [Path(argument) for argument in arguments] or tree_scripts()
    found = 0
    for path in paths:
        for number, text in findings(path):
            print(f"{path}:{number}: {text}")
            found += 1
    if found:
        print(f"check-pipelines: {found} pipeline(s) that fail at random under pipefail; "
              "capture the output first (out=$(cmd)), then search it", file=sys.stderr)
        return 1
    print(f"check-pipelines: {len(paths)} shell scripts, no pipe into an early-exiting reader under pipefail")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
