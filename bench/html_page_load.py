#!/usr/bin/env python3
"""How long the HTML timeline of N requests takes to load in headless Chromium.

For each size it writes a wlcsim trace of that many requests
(bench/make_capture.py), its page (wlcctl-timeline --html), and loads the
page with `chromium --headless --dump-dom`: the time until the page's
scripts have run and its DOM is written out, the page's status ("drawn",
or "error") and the size of the page. Figures are reported, not judged.

    bench/html_page_load.py --build-dir build --sizes 1000,10000,100000
"""

from __future__ import annotations

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from typing import Any

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.join(HERE, "captures", "one_request.wlcsim.jsonl")


def load_seconds(browser: str, page: str, limit_s: float) -> tuple[float, str]:
    """(seconds until the DOM is dumped, the body's data-status)."""
    with tempfile.TemporaryDirectory(prefix="wlc-chromium-") as profile:
        command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # chromium refuses to run as root otherwise
        command += ["--dump-dom", "file://" + os.path.abspath(page)]
        start = time.monotonic()
        result = subprocess.run(command, capture_output=True, text=True, timeout=limit_s, check=False)
        seconds = time.monotonic() - start
    status = re.search(r'<body[^>]*data-status="([^"]*)"', result.stdout)
    return seconds, status.group(1) if status else "exit %d" % result.returncode


def main() -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--work", help="where the captures and pages go (default: a temporary directory)")
    parser.add_argument("--out", help="the JSON file to write")
    args = parser.parse_args()
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("html_page_load: chromium is not installed: skipped")
        return 0
    timeline = os.path.join(os.path.abspath(args.build_dir), "tools", "wlcctl", "wlcctl-timeline")
    results: list[dict[str, Any]] = []
    with tempfile.TemporaryDirectory(dir=args.work) as work:
        for size in (int(s) for s in args.sizes.split(",") if s):
            capture, page = os.path.join(work, "capture.jsonl"), os.path.join(work, "page.html")
            subprocess.run([sys.executable, os.path.join(HERE, "make_capture.py"), TEMPLATE, str(size),
                            capture], check=True)
            with open(page, "wb") as out:
                subprocess.run([timeline, "--html", capture], stdout=out, check=True)
            seconds, status = load_seconds(browser, page, 1800)
            megabytes = os.path.getsize(page) / 1e6
            results.append({"requests": size, "page_mb": round(megabytes, 1), "seconds": round(seconds, 2),
                            "status": status})
            print(f"html page {size:>7} requests {megabytes:8.1f} MB  loaded in {seconds:7.2f} s  ({status})",
                  flush=True)
    if args.out:
        with open(args.out, "w") as f:
            json.dump({"loads": results}, f, indent=1)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
