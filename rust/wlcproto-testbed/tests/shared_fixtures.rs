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
    let r = &event.record;
    let texts = [
        ("path", &r.path),
        ("attr", &r.attr),
        ("data", &r.data),
        ("error", &r.error),
        ("mode", &r.mode),
        ("what", &r.what),
        ("cmd", &r.cmd),
        ("expected", &r.expected),
        ("got", &r.got),
    ];
    let numbers = [
        ("pid", r.pid, r.pid > 0),
        ("fh", r.fh, r.fh != -1),
        ("offset", r.offset, r.offset != -1),
        ("result", r.result, r.result != -1),
        ("step", r.step, r.step > 0),
        ("line", r.capture_line, r.capture_line > 0),
    ];
    let mut out = Map::new();
    out.insert("trace_line".into(), json!(event.line));
    out.insert("ev".into(), json!(event.ev));
    out.insert("ts_ns".into(), json!(event.ts_ns));
    if let Some(bytes) = &r.bytes {
        out.insert("bytes".into(), json!(bytes));
    }
    for (key, text) in texts {
        if !text.is_empty() {
            out.insert(key.into(), json!(text));
        }
    }
    for (key, number, given) in numbers {
        if given {
            out.insert(key.into(), json!(number));
        }
    }
    if let Some(changed) = r.changed {
        out.insert("changed".into(), json!(changed));
    }
    if r.spurious {
        out.insert("spurious".into(), json!(true));
    }
    if !r.ok {
        out.insert("ok".into(), json!(false));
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
