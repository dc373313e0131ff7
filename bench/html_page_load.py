#!/usr/bin/env python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""How long the HTML timeline of N requests takes to be drawn in headless Chromium.

For each size it writes a wlcsim trace of that many requests
(bench/make_capture.py), its page (wlcctl-timeline --html), and opens the
page in headless Chromium driven through the DevTools protocol on a pipe
(tests/wlcctl-timeline/chromium_pipe.py). It reports, from the navigation
on: `drawn_s`, the page's own performance mark `wlc-drawn` (set when its
script has drawn the sessions); `painted_s`, the first frame after it
(what the reader sees); `wall_s`, the wall time from the navigation to
that frame as the benchmark saw it; the page's status ("drawn", or
"error") and its size. Serialising the document (`--dump-dom`, which this
benchmark timed before) is not part of loading a page and is not measured.
Figures are reported, not judged.

    bench/html_page_load.py --build-dir build --sizes 1000,10000,100000
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from typing import Any

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.join(HERE, "captures", "one_request.wlcsim.jsonl")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wlcctl", "timeline"))
from chromium_pipe import Browser, chromium  # noqa: E402

# Resolves, once the page is drawn and the frame after it painted, to
# [status, the wlc-drawn mark (ms), the painted frame (ms)], both from the
# navigation's start.
DRAWN = """new Promise((resolve) => {
  const check = () => {
    const status = document.body && document.body.dataset.status;
    if (status !== 'drawn' && status !== 'error') { setTimeout(check, 5); return; }
    const mark = performance.getEntriesByName('wlc-drawn')[0];
    requestAnimationFrame(() => setTimeout(() =>
      resolve([status, mark ? mark.startTime : null, performance.now()]), 0));
  };
  check();
})"""


def load_seconds(browser: Browser, page: str) -> dict[str, Any]:
    """The page's times from the navigation: drawn, painted, and wall."""
    start = time.monotonic()
    browser.load(page)
    status, drawn_ms, painted_ms = browser.evaluate(DRAWN)
    wall = time.monotonic() - start
    return {"status": status, "drawn_s": None if drawn_ms is None else round(drawn_ms / 1000, 2),
            "painted_s": round(painted_ms / 1000, 2), "wall_s": round(wall, 2)}


def main() -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--work", help="where the captures and pages go (default: a temporary directory)")
    parser.add_argument("--out", help="the JSON file to write")
    args = parser.parse_args()
    binary = chromium()
    if not binary:
        print("html_page_load: chromium is not installed: skipped")
        return 0
    timeline = os.path.join(os.path.abspath(args.build_dir), "tools", "wlcctl-timeline", "wlcctl-timeline")
    results: list[dict[str, Any]] = []
    with tempfile.TemporaryDirectory(dir=args.work) as work, Browser(binary, timeout_s=1800) as browser:
        browser.set_window(1400, 900)
        for size in (int(s) for s in args.sizes.split(",") if s):
            capture, page = os.path.join(work, "capture.jsonl"), os.path.join(work, "page-%d.html" % size)
            subprocess.run([sys.executable, os.path.join(HERE, "make_capture.py"), TEMPLATE, str(size),
                            capture], check=True)
            with open(page, "wb") as out:
                subprocess.run([timeline, "--html", capture], stdout=out, check=True)
            times = load_seconds(browser, page)
            megabytes = os.path.getsize(page) / 1e6
            results.append(dict({"requests": size, "page_mb": round(megabytes, 1)}, **times))
            print(f"html page {size:>7} requests {megabytes:8.1f} MB  "
                  f"drawn at {times['drawn_s']} s, painted at {times['painted_s']} s, "
                  f"wall {times['wall_s']} s  ({times['status']})", flush=True)
    if args.out:
        with open(args.out, "w") as f:
            json.dump({"loads": results}, f, indent=1)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
