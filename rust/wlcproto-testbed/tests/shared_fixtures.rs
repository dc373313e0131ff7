// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The trace reader against the fixture captures that the C++ capture
//! library and the Python package's reader are tested on
//! (tests/fixtures/captures): the same events, the same decoded fields, the
//! same lines skipped.

use std::path::{Path, PathBuf};

use serde_json::{json, Map, Value};
use wlcproto_testbed::{read_trace, read_trace_file, TraceEvent, TraceFile};

fn fixtures() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("../../tests/fixtures/captures")
}

fn captures() -> Vec<PathBuf> {
    let mut captures: Vec<PathBuf> = std::fs::read_dir(fixtures())
        .expect("the fixture captures")
        .map(|entry| entry.unwrap().path())
        .filter(|path| path.extension().map_or(false, |ext| ext == "jsonl"))
        .collect();
    captures.sort();
    assert!(
        !captures.is_empty(),
        "no fixture captures in {:?}",
        fixtures()
    );
    captures
}

fn expected(capture: &Path) -> Value {
    let path = capture.with_extension("expected.json");
    let text = std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("{path:?}: {e}"));
    serde_json::from_str(&text).unwrap_or_else(|e| panic!("{path:?}: {e}"))
}

/// An event in the expected file's words (see the fixtures' README): the
/// fields of the shared record as the test bed core decoded them, each left
/// out when it holds the value that means "not given".
fn as_expected(event: &TraceEvent) -> Value {
    let texts = [
        ("path", event.path()),
        ("attr", event.attr()),
        ("data", event.data()),
        ("error", event.error()),
        ("mode", event.mode()),
        ("what", event.what()),
        ("cmd", event.cmd()),
        ("expected", event.expected()),
        ("got", event.got()),
    ];
    let numbers = [
        ("pid", event.pid().map(i64::from)),
        ("fh", event.fh()),
        ("offset", event.offset()),
        ("result", event.result()),
        ("step", event.step().filter(|&step| step != 0)),
        ("line", event.capture_line().filter(|&line| line != 0)),
    ];
    let flags = [
        ("changed", event.changed()),
        ("spurious", Some(true).filter(|_| event.spurious())),
        ("ok", Some(false).filter(|_| !event.ok())),
    ];
    let mut out = Map::new();
    out.insert("trace_line".into(), json!(event.line));
    out.insert("ev".into(), json!(event.ev));
    out.insert("ts_ns".into(), json!(event.ts_ns));
    if let Some(bytes) = event.bytes() {
        out.insert("bytes".into(), json!(bytes));
    }
    let given = texts
        .into_iter()
        .filter_map(|(key, text)| Some((key, json!(text?))))
        .chain(
            numbers
                .into_iter()
                .filter_map(|(key, n)| Some((key, json!(n?)))),
        )
        .chain(
            flags
                .into_iter()
                .filter_map(|(key, f)| Some((key, json!(f?)))),
        );
    for (key, value) in given {
        out.insert(key.to_owned(), value);
    }
    Value::Object(out)
}

#[test]
fn the_reader_finds_the_expected_events() {
    for capture in captures() {
        let want = expected(&capture);
        let got = read_trace_file(&capture).unwrap();
        let events: Vec<Value> = got.events.iter().map(as_expected).collect();
        assert_eq!(Value::Array(events), want["events"], "{capture:?}");
        assert_eq!(
            json!(got.skipped_lines()),
            want["skipped_lines"],
            "{capture:?}"
        );
        assert_eq!(read_trace(&capture).unwrap(), got.events, "{capture:?}");
    }
}

#[test]
fn the_lines_skipped_are_the_ones_named() {
    for capture in captures() {
        let want = expected(&capture);
        let named: Vec<Value> = want["skipped"]
            .as_array()
            .expect("a skipped list")
            .iter()
            .map(|skipped| skipped["trace_line"].clone())
            .collect();
        assert_eq!(json!(named.len()), want["skipped_lines"], "{capture:?}");
        let got = read_trace_file(&capture).unwrap();
        assert_eq!(json!(got.skipped), Value::Array(named), "{capture:?}");
    }
}

#[test]
fn a_trace_that_does_not_exist_has_no_events() {
    let dir = tempfile::tempdir().unwrap();
    assert_eq!(
        read_trace_file(&dir.path().join("none.jsonl")).unwrap(),
        TraceFile::default()
    );
}
