#!/usr/bin/env python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Writes a capture of N requests for the scaling benchmarks.

The template is a real capture of one request (bench/captures/): an strace
log of the library's process or a wlcsim trace. It is repeated N times, each
copy shifted in time by the template's length plus a 10 ms gap; a trace's
open-file ids are shifted too, so that every copy opens files of its own,
unless --same-files keeps them (a process that holds its files open and
polls them again and again).

    bench/make_capture.py bench/captures/one_request.strace.log 10000 out.log
"""

from __future__ import annotations

import argparse
import re
import sys
from typing import BinaryIO

GAP_NS = 10_000_000
NS_PER_DAY = 86_400 * 10**9

TRACE_TS = re.compile(rb'"ts_ns":(\d+)')
TRACE_FH = re.compile(rb'"fh":(\d+)')
# "PID HH:MM:SS.ffffff rest" as strace -f -tt -o FILE writes it.
STRACE_HEAD = re.compile(rb"^(\d+ )(\d\d):(\d\d):(\d\d)\.(\d{6})( .*)$", re.S)


def strace_ns(match: re.Match[bytes]) -> int:
    h, m, s, us = (int(match.group(i)) for i in (2, 3, 4, 5))
    return ((h * 60 + m) * 60 + s) * 10**9 + us * 1000


def strace_time(ns: int) -> bytes:
    ns %= NS_PER_DAY
    us = ns // 1000
    s, us = divmod(us, 10**6)
    m, s = divmod(s, 60)
    h, m = divmod(m, 60)
    return b"%02d:%02d:%02d.%06d" % (h, m, s, us)


def write_strace(lines: list[bytes], count: int, out: BinaryIO) -> None:
    heads = [STRACE_HEAD.match(line) for line in lines]
    times = [strace_ns(h) for h in heads if h]
    if not times:
        sys.exit("make_capture: the template has no timed strace line")
    period = max(times) - min(times) + GAP_NS
    for copy in range(count):
        shift = copy * period
        chunk: list[bytes] = []
        for line, head in zip(lines, heads):
            if head is None:
                chunk.append(line)
            else:
                chunk.append(head.group(1) + strace_time(strace_ns(head) + shift) + head.group(6))
        out.write(b"".join(chunk))


def write_trace(lines: list[bytes], count: int, out: BinaryIO, same_files: bool) -> None:
    times = [int(m.group(1)) for m in map(TRACE_TS.search, lines) if m]
    handles = [int(m.group(1)) for m in map(TRACE_FH.search, lines) if m]
    if not times:
        sys.exit("make_capture: the template has no trace event")
    period = max(times) - min(times) + GAP_NS
    handle_step = 0 if same_files else max(handles, default=0)
    for copy in range(count):
        shift = copy * period
        fh_shift = copy * handle_step

        def ts(m: re.Match[bytes], shift: int = shift) -> bytes:
            return b'"ts_ns":%d' % (int(m.group(1)) + shift)

        def fh(m: re.Match[bytes], fh_shift: int = fh_shift) -> bytes:
            return b'"fh":%d' % (int(m.group(1)) + fh_shift)

        out.write(b"".join(TRACE_FH.sub(fh, TRACE_TS.sub(ts, line)) for line in lines))


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("template", help="a capture of one request")
    parser.add_argument("requests", type=int, help="how many copies to write")
    parser.add_argument("output", help="the capture to write ('-' for stdout)")
    parser.add_argument("--same-files", action="store_true",
                        help="trace: every copy uses the same open files")
    args = parser.parse_args()
    with open(args.template, "rb") as f:
        lines = [line if line.endswith(b"\n") else line + b"\n" for line in f if line.strip()]
    out: BinaryIO = sys.stdout.buffer if args.output == "-" else open(args.output, "wb")
    with out:
        if lines and lines[0].lstrip().startswith(b"{"):
            write_trace(lines, args.requests, out, args.same_files)
        else:
            write_strace(lines, args.requests, out)


if __name__ == "__main__":
    main()
