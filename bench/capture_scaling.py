#!/usr/bin/env python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Time and peak memory of reading captures, by capture length.

For each size it writes an strace log and a wlcsim trace of that many
requests (bench/make_capture.py), then runs, each on its own:
  - wlcctl-timeline (text), --chrome and --html on both captures;
  - wlcsim --replay on every capture, from start until the mount is up
    (the replay reads the capture through once, keeping nothing, before
    it mounts);
  - bench/wlc_replay_play (in a bench build) on the strace log and the
    trace: the replay played to its end in process, every recorded access
    made again, as it reads the capture a second time while it plays.
Every run's wall time and peak resident memory go
to a JSON file and a table on stdout (peaks as GNU time reports them). Figures are reported, not judged.

    bench/capture_scaling.py --build-dir build --sizes 1000,10000 --out scaling.json
"""

from __future__ import annotations

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
from typing import Any

HERE = os.path.dirname(os.path.abspath(__file__))
# Format name -> template and generator options. "polls" is a process that
# keeps one attribute open and polls it without a process id in the trace:
# each copy is one read and one poll that runs out.
TEMPLATES: dict[str, tuple[str, list[str]]] = {
    "strace": (os.path.join(HERE, "captures", "one_request.strace.log"), []),
    "trace": (os.path.join(HERE, "captures", "one_request.wlcsim.jsonl"), []),
    "polls": (os.path.join(HERE, "captures", "poll_loop.wlcsim.jsonl"), ["--same-files"]),
}


TIME = "/usr/bin/time"


def peak_kib(report: str) -> int:
    """The peak resident memory GNU time wrote to `report`, in KiB."""
    with open(report) as f:
        return int(f.read().split()[-1])


# Each run goes through GNU time: a process forked from this script starts
# with this script's memory counted in its peak, one forked from time does
# not.
def run_to_end(argv: list[str], report: str) -> tuple[float, int]:
    """Runs argv with stdout discarded; (seconds, peak KiB)."""
    start = time.monotonic()
    proc = subprocess.run([TIME, "-f", "%M", "-o", report, *argv], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit(f"capture_scaling: {' '.join(argv)} failed ({proc.returncode}): "
                 f"{proc.stderr.decode(errors='replace').strip()}")
    return seconds, peak_kib(report)


def run_until_mounted(argv: list[str], mount: str, limit_s: float, report: str) -> tuple[float, int]:
    """Starts the simulator, waits until its mount is up, stops it."""
    start = time.monotonic()
    proc = subprocess.Popen([TIME, "-f", "%M", "-o", report, *argv], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    assert proc.stderr is not None  # a pipe, as asked
    control = os.path.join(mount, "control")
    try:
        while not os.path.exists(control):
            if proc.poll() is not None:
                sys.exit(f"capture_scaling: {' '.join(argv)} ended: {proc.stderr.read().decode().strip()}")
            if time.monotonic() - start > limit_s:
                sys.exit(f"capture_scaling: {' '.join(argv)} not mounted after {limit_s} s")
            time.sleep(0.005)
        seconds = time.monotonic() - start
    finally:
        # The simulator is time's child; time itself waits for it.
        with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
            for child in f.read().split():
                os.kill(int(child), signal.SIGTERM)
    proc.wait()
    proc.stderr.close()
    return seconds, peak_kib(report)


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--sizes", default="1000,10000,100000", help="request counts, comma-separated")
    parser.add_argument("--out", help="the JSON file to write")
    parser.add_argument("--work", help="where the captures go (default: a temporary directory)")
    parser.add_argument("--skip", default="", help="runs to leave out, e.g. html:100000")
    parser.add_argument("--no-replay", action="store_true", help="leave the replay out (no /dev/fuse)")
    args = parser.parse_args()

    build = os.path.abspath(args.build_dir)
    timeline = os.path.join(build, "tools", "wlcctl-timeline", "wlcctl-timeline")
    wlcsim = os.path.join(build, "tools", "wlcsim", "wlcsim")
    sizes = [int(s) for s in args.sizes.split(",") if s]
    skip: set[str] = set(filter(None, args.skip.split(",")))
    replay = not args.no_replay and os.path.exists("/dev/fuse") and os.path.exists(wlcsim)
    player = os.path.join(build, "bench", "wlc_replay_play")

    results: list[dict[str, Any]] = []
    with tempfile.TemporaryDirectory(dir=args.work) as work:
        for size in sizes:
            for fmt, (template, options) in TEMPLATES.items():
                capture = os.path.join(work, f"{size}.{fmt}")
                subprocess.run([sys.executable, os.path.join(HERE, "make_capture.py"), template, str(size),
                                capture, *options], check=True)
                megabytes = os.path.getsize(capture) / 1e6
                mount = os.path.join(work, "mnt")
                runs = [("text", [timeline, capture]), ("chrome", [timeline, "--chrome", capture]),
                        ("html", [timeline, "--html", capture])]
                if replay:
                    runs.append(("replay", [wlcsim, mount, "--replay", capture]))
                # The polls trace has no opens to make again.
                if os.path.exists(player) and fmt != "polls":
                    runs.append(("play", [player, capture]))
                report = os.path.join(work, "time.txt")
                for what, argv in runs:
                    if f"{what}:{size}" in skip or what in skip:
                        continue
                    if what == "replay":
                        os.makedirs(mount, exist_ok=True)
                        seconds, kib = run_until_mounted(argv, mount, 3600, report)
                    else:
                        seconds, kib = run_to_end(argv, report)
                    row = {"run": what, "format": fmt, "requests": size, "capture_mb": round(megabytes, 1),
                           "seconds": round(seconds, 3), "peak_mb": round(kib / 1024, 1)}
                    results.append(row)
                    print(f"{what:7} {fmt:7} {size:>7} requests {megabytes:8.1f} MB  "
                          f"{seconds:8.2f} s  {kib / 1024:8.1f} MB peak", flush=True)
                os.remove(capture)
    if args.out:
        with open(args.out, "w") as f:
            json.dump({"runs": results}, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
