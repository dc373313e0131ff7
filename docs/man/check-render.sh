#!/bin/sh
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

# Renders each manual page given with man(1) and fails on any warning of
# man, groff or the tables (wider than the line, a line that cannot be
# adjusted, an unknown macro), and on a line wider than 80 columns.
# usage: check-render.sh PAGE...
set -u
command -v man >/dev/null 2>&1 || { echo "check-render: man is not installed (Debian: man-db)" >&2; exit 1; }
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "check-render: $page:" >&2
    echo "$warnings" >&2
    status=1
  fi
  # groff warns of a table wider than the line, not of an example: a code
  # line that overflows the 80 columns wraps in the reader's terminal.
  wide=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -E UTF-8 -l "$page" 2>/dev/null | awk 'length > 80')
  if [ -n "$wide" ]; then
    echo "check-render: $page has lines wider than 80 columns:" >&2
    echo "$wide" >&2
    status=1
  fi
  # A page that renders to nothing is broken too.
  lines=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -E UTF-8 -l "$page" 2>/dev/null | wc -l)
  if [ "$lines" -lt 10 ]; then
    echo "check-render: $page renders to $lines lines" >&2
    status=1
  fi
done
exit $status
