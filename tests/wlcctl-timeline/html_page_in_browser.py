#!/usr/bin/python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The HTML timeline in a headless browser: the page of the recorded
sessions loads without errors, fetches nothing and draws one row per request
in the list and in the timeline; a long session is drawn a page of 500
requests at a time. In a paced session (requests 250 ms apart) every
done-flag wait stays wide enough to see, and the pacing sleep has its own
bar and legend entry; in a replay that diverged, the request where it
diverged and every later one are marked "after divergence". Two spoiled
copies of the page (a script error, an image to fetch) must be caught, or a
clean result proves nothing. At window widths of 1280 px and up the page
fits its window (a screenshot of the whole page is as wide as the window,
and the list, whose long results are cut short, ends before the timeline
begins, whose axis labels do not touch); its header counts the failed
requests and the divergences, each a link that selects the first one; a
short gap after a failed request says it is legal.

usage: html_page_in_browser.py WLCCTL_TIMELINE CAPTURES_DIR

Exit 0 when all holds, 1 when not, 77 (skip) when no chromium is installed,
unless WLC_REQUIRE_BROWSER=1 is set.
"""

from __future__ import annotations

import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile
from typing import Any, Optional

from chromium_pipe import Browser

CAPTURES = {"session.wlcsim.jsonl": 6, "session.strace.log": 6, "paced.wlcsim.jsonl": 5,
            "replay-diverged.wlcsim.jsonl": 3}
PACED = 2  # the index of paced.wlcsim.jsonl in CAPTURES
DIVERGED = 3
# The replay diverged in its second request.
DIVERGED_ROWS = [False, True, True]
# A done-flag wait of 5 ms must be at least this wide in the timeline.
MIN_WAIT_PX = 8
# What a page would need to fetch something; none may appear.
FETCHING = ["src=", "<link", "url(", "@import", "fetch(", "XMLHttpRequest", "import("]


class Dom(html.parser.HTMLParser):
    """The parts of the dumped DOM the checks look at."""

    def __init__(self) -> None:
        super().__init__()
        self.status: Optional[str] = None
        self.errors: list[str] = []
        self.in_errors = False
        self.sessions: list[list[int]] = []  # per session: [list rows, timeline rows]
        self.details: list[Session] = []  # per session: see Session
        self.in_result = False
        self.in_legend = False

    def handle_starttag(self, tag: str, attrs: list[tuple[str, Optional[str]]]) -> None:
        attr = {name: value or "" for name, value in attrs}
        classes = attr.get("class", "").split()
        if tag == "body":
            self.status = attr.get("data-status")
        elif tag == "ul" and attr.get("id") == "errors":
            self.in_errors = True
        elif tag == "li" and self.in_errors:
            self.errors.append("")
        elif tag == "section" and "session" in classes:
            self.sessions.append([0, 0])
            self.details.append(Session())
        elif tag == "tr" and "request" in classes:
            self.sessions[-1][0] += 1
            self.details[-1].diverged_rows.append("after-divergence" in classes)
            self.details[-1].results.append("")
        elif tag == "td" and "result" in classes:
            self.in_result = True
        elif tag == "g" and "request-row" in classes:
            self.sessions[-1][1] += 1
        elif tag == "svg" and "timeline" in classes:
            self.details[-1].svg_width = float(attr.get("width", 0))
        elif tag == "rect" and any(c.startswith("wait-") for c in classes):
            self.details[-1].waits.append((float(attr["x"]), float(attr["width"])))
        elif tag == "rect" and "pacing-bar" in classes:
            self.details[-1].pacing_bars += 1
        elif tag == "p" and "legend" in classes and self.details:
            self.in_legend = True

    def handle_endtag(self, tag: str) -> None:
        if tag == "ul":
            self.in_errors = False
        elif tag == "td":
            self.in_result = False
        elif tag == "p":
            self.in_legend = False

    def handle_data(self, data: str) -> None:
        if self.in_errors and self.errors:
            self.errors[-1] += data
        if self.in_result:
            self.details[-1].results[-1] += data
        if self.in_legend:
            self.details[-1].legend += data


class Session:
    """What one session's section shows."""

    def __init__(self) -> None:
        self.diverged_rows: list[bool] = []  # per list row: marked "after divergence"
        self.results: list[str] = []  # per list row: the result column
        self.svg_width = 0.0
        self.waits: list[tuple[float, float]] = []  # (x, width) of each done-flag wait's bar
        self.pacing_bars = 0
        self.legend = ""


def chromium() -> Optional[str]:
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def long_trace(trace_path: str, copies: int, out_path: str) -> None:
    """The trace repeated `copies` times, each copy later than the one before."""
    events: list[dict[str, Any]] = [json.loads(line) for line in open(trace_path) if line.strip()]
    span = events[-1]["ts_ns"] - events[0]["ts_ns"] + 10_000_000
    with open(out_path, "w") as out:
        for copy in range(copies):
            for event in events:
                out.write(json.dumps(dict(event, ts_ns=event["ts_ns"] + copy * span)) + "\n")


def load(browser: str, page_path: str) -> Dom:
    """The page's DOM after its scripts ran, parsed."""
    return dom_of(dump_dom(browser, page_path))


def dom_of(text: str) -> Dom:
    dom = Dom()
    dom.feed(text)
    return dom


def dump_dom(browser: str, page_path: str) -> str:
    """The page's DOM after its scripts ran, as text."""
    with tempfile.TemporaryDirectory(prefix="wlc-chromium-") as profile:
        command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # chromium refuses to run as root otherwise
        command += ["--dump-dom", "file://" + os.path.abspath(page_path)]
        result = subprocess.run(command, capture_output=True, text=True, timeout=120, check=False)
    if result.returncode != 0:
        raise RuntimeError("chromium exited %d: %s" % (result.returncode, result.stderr[-2000:]))
    return result.stdout


def paced_failures(session: Session) -> list[str]:
    """The waits of a paced session stay visible beside its pacing sleeps."""
    failures: list[str] = []
    narrow = [w for _, w in session.waits if w < MIN_WAIT_PX]
    if not session.waits or narrow:
        failures.append("paced session: waits of %s px, some narrower than %d px"
                        % ([round(w, 1) for _, w in session.waits], MIN_WAIT_PX))
    outside = [x + w for x, w in session.waits if x + w > session.svg_width + 0.5]
    if outside:
        failures.append("paced session: waits end at %s, past the timeline's %s px"
                        % (outside, session.svg_width))
    if session.pacing_bars == 0:
        failures.append("paced session: no pacing bar")
    for needed in ("pacing sleep", "at: when the request began", "gap before:"):
        if needed not in session.legend:
            failures.append("paced session: the legend lacks %r: %r" % (needed, session.legend))
    return failures


def diverged_failures(session: Session) -> list[str]:
    """The divergent request and every later one are marked, in the list too."""
    failures: list[str] = []
    if session.diverged_rows != DIVERGED_ROWS:
        failures.append("replay: rows marked after divergence %s, expected %s"
                        % (session.diverged_rows, DIVERGED_ROWS))
    marked = [r for r, d in zip(session.results, DIVERGED_ROWS) if d]
    if not all(r.endswith("(after divergence)") for r in marked):
        failures.append("replay: results after the divergence %s" % marked)
    return failures


WIDTHS = [1280, 1400, 1920]
# What the header says of the pages' sessions: 7 requests failed, the first
# request 4 of the first session; one divergence, in the replay's request 2.
FAILED_COUNT = "7 failed requests (first: request 4 of session.wlcsim.jsonl)"
DIVERGENCE_COUNT = "1 divergence (first: request 2 of replay-diverged.wlcsim.jsonl)"
GAP_NOTE = "the previous request failed: a failed request does not move the pacing deadline"

# Where each part of the page is, as the browser laid it out.
LAYOUT = """(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const sessions = Array.from(document.querySelectorAll('section.session')).map((section) => ({
    table: box(section.querySelector('table.request-list')),
    svg: box(section.querySelector('svg.timeline')),
    labels: Array.from(section.querySelectorAll('svg.timeline text.tick-label'))
      .map((t) => [t.textContent].concat(box(t))),
  }));
  const link = (id) => {
    const a = document.getElementById(id);
    return a ? [a.tagName, a.textContent, a.getAttribute('href')] : null;
  };
  return { scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth,
           sessions: sessions, failed: link('failed-count'), divergence: link('divergence-count'),
           gaps: Array.from(document.querySelectorAll('td.after-failure'))
             .map((td) => [td.textContent, td.title]) };
})()"""

# Follows a header link: the row it names and that row's classes then.
FOLLOW = """((id) => {
  const link = document.getElementById(id);
  if (!link || !link.getAttribute('href')) return null;
  link.click();
  const row = document.getElementById(link.getAttribute('href').slice(1));
  return row ? [row.id, row.className] : null;
})"""


def overlapping(labels: list[list[Any]]) -> list[str]:
    """Pairs of axis labels whose boxes meet."""
    found = []
    for i, (text_a, left_a, top_a, right_a, bottom_a) in enumerate(labels):
        for text_b, left_b, top_b, right_b, bottom_b in labels[i + 1:]:
            if left_a < right_b and left_b < right_a and top_a < bottom_b and top_b < bottom_a:
                found.append("%r and %r" % (text_a, text_b))
    return found


def layout_failures(browser: str, page: str) -> list[str]:
    """The page at each width of WIDTHS: fits, counts, links, gap notes."""
    failures: list[str] = []
    with Browser(browser) as chromium:
        for width in WIDTHS:
            chromium.set_window(width, 900)
            chromium.load(page)
            where = "at %d px: " % width
            status = chromium.evaluate("document.body.dataset.status")
            if status != "drawn":
                failures.append(where + "page status %r" % status)
                continue
            shot = chromium.screenshot_size()
            if shot[0] != width:
                failures.append(where + "a screenshot of the page is %d px wide" % shot[0])
            layout = chromium.evaluate(LAYOUT)
            if layout["scrollWidth"] > layout["innerWidth"]:
                failures.append(where + "the page is %d px wide" % layout["scrollWidth"])
            for number, session in enumerate(layout["sessions"], 1):
                if session["table"][2] > session["svg"][0]:
                    failures.append(where + "session %d: the list ends at %d px, after the timeline's "
                                    "start at %d px" % (number, session["table"][2], session["svg"][0]))
                if session["svg"][2] > width:
                    failures.append(where + "session %d: the timeline ends at %d px"
                                    % (number, session["svg"][2]))
                for pair in overlapping(session["labels"]):
                    failures.append(where + "session %d: axis labels %s run into each other" % (number, pair))
            for key, expected in (("failed", FAILED_COUNT), ("divergence", DIVERGENCE_COUNT)):
                link = layout[key]
                if not link or link[0] != "A" or link[1] != expected:
                    failures.append(where + "header: %r, expected a link %r" % (link, expected))
            if sorted(set(g[1] for g in layout["gaps"])) != [GAP_NOTE] or len(layout["gaps"]) != 5 or \
                    not all(g[0].endswith(" after a failure") for g in layout["gaps"]):
                failures.append(where + "gaps after a failure: %s" % layout["gaps"])
        # Each header link selects the request it names.
        for link, row in (("failed-count", ("session-1-request-4", "failed")),
                          ("divergence-count", ("session-4-request-2", "after-divergence"))):
            selected = chromium.evaluate(FOLLOW + "(%s)" % json.dumps(link))
            if not selected or selected[0] != row[0] or not {row[1], "selected"} <= set(selected[1].split()):
                failures.append("the header's %s link selects %s, expected %s" % (link, selected, row))
    return failures


def main() -> int:
    timeline, captures = sys.argv[1], sys.argv[2]
    browser = chromium()
    if not browser:
        print("chromium is not installed: skipping the browser test")
        return 1 if os.environ.get("WLC_REQUIRE_BROWSER") == "1" else 77

    failures: list[str] = []
    with tempfile.TemporaryDirectory(prefix="wlc-timeline-page-") as work:
        page = os.path.join(work, "timeline.html")
        # Named as they are in CAPTURES: the header names them.
        with open(page, "w") as out:
            subprocess.run([os.path.abspath(timeline), "--html"] + list(CAPTURES), stdout=out, check=True,
                           cwd=captures)
        text = open(page).read()
        for construct in FETCHING:
            if construct in text:
                failures.append("the page holds %r, which could fetch something" % construct)

        failures += layout_failures(browser, page)

        dom = load(browser, page)
        if dom.status != "drawn":
            failures.append("page status %r, not 'drawn'" % dom.status)
        if dom.errors:
            failures.append("errors in the page: %s" % "; ".join(dom.errors))
        rows = [[count, count] for count in CAPTURES.values()]
        if dom.sessions != rows:
            failures.append("rows per session (list, timeline) %s, expected %s" % (dom.sessions, rows))
        else:
            failures += paced_failures(dom.details[PACED]) + diverged_failures(dom.details[DIVERGED])

        # 100 copies of the 6 requests: the first 500 are drawn, and the
        # pager says so.
        trace = os.path.join(work, "long.jsonl")
        long_trace(os.path.join(captures, "session.wlcsim.jsonl"), 100, trace)
        long_page = os.path.join(work, "long.html")
        with open(long_page, "w") as out:
            subprocess.run([timeline, "--html", trace], stdout=out, check=True)
        text_of_long = dump_dom(browser, long_page)
        dom = dom_of(text_of_long)
        if dom.status != "drawn" or dom.sessions != [[500, 500]]:
            failures.append("long session: status %r, rows %s, expected 'drawn' and [[500, 500]]"
                            % (dom.status, dom.sessions))
        if "requests 1\u2013500 of 600" not in text_of_long:
            failures.append("long session: no pager saying 'requests 1\u2013500 of 600'")

        spoiled = {
            "a script error": ("<script>notDefinedAnywhere();</script>", "notDefinedAnywhere"),
            "an image to fetch": ('<img src="https://example.invalid/pixel.png">', "blocked"),
        }
        for what, (insert, expected) in spoiled.items():
            copy = os.path.join(work, "spoiled.html")
            with open(copy, "w") as out:
                out.write(text.replace("</body>", insert + "\n</body>"))
            dom = load(browser, copy)
            if dom.status != "error" or not any(expected in error for error in dom.errors):
                failures.append("a page with %s was not caught (status %r, errors %s)"
                                % (what, dom.status, dom.errors))

    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("the timeline page loads cleanly and draws %d requests" % sum(CAPTURES.values()))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
