// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Events of the simulator's JSON-lines trace, read by the rules that every
//! reader of a trace in this tree follows (see [`parse_trace`]).

use std::path::Path;

use serde_json::{Map, Value};

use crate::{Error, Result};

/// One line of the trace: when, what kind, and every key the line holds.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct TraceEvent {
    /// CLOCK_MONOTONIC time of the event, in nanoseconds (never negative).
    pub ts_ns: i64,
    /// The kind: `open`, `read`, `write`, `poll`, `change`, `tx`, `pad`,
    /// `ccreset`, `control`, ...
    pub ev: String,
    /// Every key of the line, `ts_ns` and `ev` included.
    pub fields: Map<String, Value>,
    /// The line's number in the file, from 1 (0 for an event not read from
    /// a file).
    pub line: usize,
}

impl TraceEvent {
    /// The attribute's name in the control file's words (`txlen`,
    /// `serial_number`, `battery/fan_level`), for file events.
    pub fn attr(&self) -> Option<&str> {
        self.fields.get("attr").and_then(Value::as_str)
    }

    /// The bytes the event carries (read, written, changed to, sent or
    /// answered), from its `hex` key.
    pub fn bytes(&self) -> Option<Vec<u8>> {
        self.fields
            .get("hex")
            .and_then(Value::as_str)
            .and_then(crate::hex::decode)
    }

    /// The accessing process, where the simulator knew it (a `pid` above 0).
    pub fn pid(&self) -> Option<i32> {
        self.fields
            .get("pid")
            .and_then(Value::as_i64)
            .and_then(|pid| i32::try_from(pid).ok())
            .filter(|&pid| pid > 0)
    }

    /// The open file's id, for events that have one (an `fh` other than -1).
    pub fn fh(&self) -> Option<i64> {
        self.fields
            .get("fh")
            .and_then(Value::as_i64)
            .filter(|&fh| fh != -1)
    }

    /// A key of the line.
    pub fn get(&self, key: &str) -> Option<&Value> {
        self.fields.get(key)
    }

    /// The event on one line of a trace (without its `\n`), or `None` when
    /// the line is no event.
    pub fn parse(line: &str) -> Option<TraceEvent> {
        let line = line.strip_prefix('\u{feff}').unwrap_or(line);
        if !nested_within(line, MAX_DEPTH) {
            return None;
        }
        let fields = match serde_json::from_str::<Value>(line).ok()? {
            Value::Object(fields) => fields,
            _ => return None,
        };
        if !well_typed(&fields) {
            return None;
        }
        Some(TraceEvent {
            ts_ns: fields.get("ts_ns")?.as_i64()?,
            ev: fields.get("ev")?.as_str()?.to_owned(),
            fields,
            line: 0,
        })
    }
}

// The deepest nesting of an event's line, the object being level 1
// (libs/capture/trace_record.h); serde_json alone would take 127.
const MAX_DEPTH: usize = 64;

// Whether the brackets of a JSON text, outside its strings, nest no deeper
// than `limit`.
fn nested_within(text: &str, limit: usize) -> bool {
    let (mut depth, mut in_string, mut escaped) = (0usize, false, false);
    for &b in text.as_bytes() {
        if in_string {
            if escaped {
                escaped = false;
            } else if b == b'\\' {
                escaped = true;
            } else if b == b'"' {
                in_string = false;
            }
        } else if b == b'"' {
            in_string = true;
        } else if b == b'{' || b == b'[' {
            depth += 1;
            if depth > limit {
                return false;
            }
        } else if b == b'}' || b == b']' {
            depth = depth.saturating_sub(1);
        }
    }
    true
}

// The keys of the shared model, by the type a value must have when present.
const INT_KEYS: [&str; 5] = ["fh", "offset", "result", "step", "line"];
const FLAG_KEYS: [&str; 3] = ["changed", "spurious", "ok"];
const TEXT_KEYS: [&str; 9] = [
    "attr", "path", "data", "error", "mode", "what", "cmd", "expected", "got",
];

fn well_typed(fields: &Map<String, Value>) -> bool {
    // as_i64 is None for floats, booleans and numbers past 64 signed bits.
    let integer = |key: &str| fields.get(key).map(Value::as_i64);
    let has = |key: &str, typed: fn(&Value) -> bool| fields.get(key).map_or(true, typed);
    matches!(integer("ts_ns"), Some(Some(ts)) if ts >= 0)
        && matches!(fields.get("ev"), Some(Value::String(ev)) if !ev.is_empty())
        && match integer("pid") {
            None => true,
            Some(pid) => pid.map_or(false, |pid| i32::try_from(pid).is_ok()),
        }
        && INT_KEYS.iter().all(|key| integer(key) != Some(None))
        && FLAG_KEYS.iter().all(|key| has(key, Value::is_boolean))
        && TEXT_KEYS.iter().all(|key| has(key, Value::is_string))
        && has("hex", |hex| {
            hex.as_str().and_then(crate::hex::decode).is_some()
        })
}

/// What a trace holds: its events in order, and the lines that are not
/// events.
#[derive(Debug, Clone, PartialEq, Eq, Default)]
pub struct TraceFile {
    /// Every event, in the order of the file.
    pub events: Vec<TraceEvent>,
    /// The numbers (from 1) of the lines that are not events, blank lines
    /// not among them.
    pub skipped: Vec<usize>,
}

impl TraceFile {
    /// How many lines were skipped as no event.
    pub fn skipped_lines(&self) -> usize {
        self.skipped.len()
    }
}

/// The events of a trace's bytes, and the lines skipped.
///
/// A trace is read by the same rules as the C++ capture library
/// (`libs/capture/trace_record.h`) and the Python package's reader, so that
/// all of them find the same events in a file and skip the same lines:
///
/// - The file is split at `\n` only; one `\r` before it is dropped, and
///   blank lines (spaces, tabs and `\r` alone) are passed over, not counted.
/// - A line is an event when it is valid UTF-8 holding one JSON object (a
///   byte-order mark before it is ignored) with `ev`, a text that is not
///   empty, and `ts_ns`, an integer from 0 to 2^63-1; nothing in it nested
///   deeper than 64 levels (the object is level 1), and no number in any
///   key past a double's range (`1e400`, an integer of 310 digits).
/// - Every other key of the shared model holds its type where the line has
///   it: `pid` an integer that fits a C `int`; `fh`, `offset`, `result`,
///   `step` and `line` integers that fit 64 signed bits (no floats, no
///   booleans); `changed`, `spurious` and `ok` booleans; `attr`,
///   `path`, `data`, `error`, `mode`, `what`, `cmd`, `expected` and `got`
///   texts; `hex` pairs of hex digits in either case and nothing else.
///   Other keys may hold any other JSON value; a key given twice counts
///   with its last value.
/// - `-0` is no integer: JSON's negative zero is read as a float, so in an
///   integer key it makes the line no event (`wlcsim` never writes it).
/// - Any other line (cut short by a crash or still being written, a float
///   or negative time, broken hex, bytes that are not UTF-8, a lone
///   surrogate escape) is not an event: it is skipped and counted, never
///   read in part.
///
/// The fixture captures in `tests/fixtures/captures` hold these cases, with
/// the events every reader must find.
pub fn parse_trace(data: &[u8]) -> TraceFile {
    let mut trace = TraceFile::default();
    for (index, raw) in data.split(|&b| b == b'\n').enumerate() {
        let raw = raw.strip_suffix(b"\r").unwrap_or(raw);
        if raw.iter().all(|b| matches!(b, b' ' | b'\t' | b'\r')) {
            continue;
        }
        let event = std::str::from_utf8(raw).ok().and_then(TraceEvent::parse);
        match event {
            Some(event) => trace.events.push(TraceEvent {
                line: index + 1,
                ..event
            }),
            None => trace.skipped.push(index + 1),
        }
    }
    trace
}

/// The events of the trace file at `path` and the lines skipped (none of
/// either when it does not exist yet). A last line still being written when
/// the file is read is skipped like any other line that is no event.
///
/// # Errors
/// [`Error::Io`] when the file cannot be read.
pub fn read_trace_file(path: &Path) -> Result<TraceFile> {
    match std::fs::read(path) {
        Ok(data) => Ok(parse_trace(&data)),
        Err(error) if error.kind() == std::io::ErrorKind::NotFound => Ok(TraceFile::default()),
        Err(error) => Err(Error::Io {
            what: format!("reading {}", path.display()),
            error,
        }),
    }
}

/// Every event in the trace file at `path` (none when it does not exist
/// yet); lines that are no event are passed over ([`read_trace_file`]
/// tells which).
///
/// # Errors
/// [`Error::Io`] when the file cannot be read.
pub fn read_trace(path: &Path) -> Result<Vec<TraceEvent>> {
    read_trace_file(path).map(|trace| trace.events)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn events_decode_and_a_line_cut_short_is_skipped() {
        let trace = parse_trace(
            concat!(
                r#"{"ts_ns":5,"ev":"write","pid":41,"fh":3,"attr":"txlen","hex":"35","result":1}"#,
                "\n",
                r#"{"ts_ns":9,"ev":"tx","pid":0,"fh":-1,"hex":"0a0B"}"#,
                "\n",
                r#"{"ts_ns":12,"ev":"rea"#,
            )
            .as_bytes(),
        );
        assert_eq!(trace.skipped, [3]);
        let [write, tx] = match &trace.events[..] {
            [write, tx] => [write, tx],
            other => panic!("two events, not {other:?}"),
        };
        assert_eq!(
            (write.line, write.ts_ns, write.ev.as_str(), write.attr()),
            (1, 5, "write", Some("txlen"))
        );
        assert_eq!((write.pid(), write.fh()), (Some(41), Some(3)));
        assert_eq!(write.bytes(), Some(b"5".to_vec()));
        assert_eq!(
            (tx.line, tx.pid(), tx.fh(), tx.attr()),
            (2, None, None, None)
        );
        assert_eq!(tx.bytes(), Some(vec![0x0a, 0x0b]));
    }

    #[test]
    fn a_missing_trace_is_empty_and_an_unreadable_one_an_error() {
        let dir = tempfile::tempdir().unwrap();
        assert_eq!(
            read_trace_file(&dir.path().join("none")).unwrap(),
            TraceFile::default()
        );
        assert!(matches!(read_trace(dir.path()), Err(Error::Io { .. })));
    }

    #[test]
    fn a_broken_line_is_skipped_and_the_lines_after_it_are_read() {
        let dir = tempfile::tempdir().unwrap();
        let path = dir.path().join("trace.jsonl");
        std::fs::write(
            &path,
            "{\"ts_ns\":1,\"ev\":\"open\"}\n[1]\n\n{\"ts_ns\":2,\"ev\":\"release\"}\n",
        )
        .unwrap();
        let trace = read_trace_file(&path).unwrap();
        assert_eq!(trace.skipped, [2]);
        let read: Vec<_> = trace.events.iter().map(|e| (e.line, e.ts_ns)).collect();
        assert_eq!(read, [(1, 1), (4, 2)]);
        assert_eq!(read_trace(&path).unwrap(), trace.events);
    }
}
