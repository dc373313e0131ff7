// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Events of the simulator's JSON-lines trace, as the test bed core reads
//! them (see [`parse_trace`]).

use std::ffi::CString;
use std::io;
use std::os::unix::ffi::OsStrExt;
use std::path::Path;

use serde_json::{Map, Value};
use wlcproto_testbed_sys as ffi;

use crate::core::{text, Snapshot};
use crate::{Error, Result};

/// One line of the trace: when, what kind, the fields of the shared trace
/// record as the core decoded them, and every key the line holds.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct TraceEvent {
    /// CLOCK_MONOTONIC time of the event, in nanoseconds (never negative).
    pub ts_ns: i64,
    /// The kind: `open`, `read`, `write`, `poll`, `change`, `tx`, `pad`,
    /// `ccreset`, `control`, ...
    pub ev: String,
    /// Every key of the line, `ts_ns` and `ev` included, for keys outside
    /// the shared record (`size`, `counter`, ...).
    pub fields: Map<String, Value>,
    /// The line's number in the file, from 1 (0 for an event not read from
    /// a file).
    pub line: usize,
    /// The shared record's other fields.
    pub record: TraceRecord,
}

/// The fields of the shared trace record besides time and kind, as the
/// test bed core decodes them for every language: texts are empty and
/// numbers -1 where the line has none.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct TraceRecord {
    /// The attribute (`txlen`, `serial_number`, `battery/fan_level`).
    pub attr: String,
    /// The file, relative to the mount point.
    pub path: String,
    /// The bytes read, written, changed to or sent, as lower-case hex.
    pub hex: String,
    /// The same bytes; `None` when the line has no `hex`.
    pub bytes: Option<Vec<u8>>,
    /// The same bytes as text, when printable.
    pub data: String,
    /// The errno name of a failed operation; a refused command's reason.
    pub error: String,
    /// `open`: `r`, `w` or `rw`; `tx`: `framed` or `auth`.
    pub mode: String,
    /// `pad`: `answer`, or what was wrong with the request.
    pub what: String,
    /// `control`: the command line.
    pub cmd: String,
    /// `divergence`: what the capture expected.
    pub expected: String,
    /// `divergence`: what came instead.
    pub got: String,
    /// `control`: the command was taken (true unless the line says not).
    pub ok: bool,
    /// `change`: a wake without a new value.
    pub spurious: bool,
    /// `poll`: whether the value changed, where the line says.
    pub changed: Option<bool>,
    /// The open file's id.
    pub fh: i64,
    /// The offset of a read or write.
    pub offset: i64,
    /// The bytes a write took.
    pub result: i64,
    /// The accessing process (-1 where FUSE does not tell).
    pub pid: i64,
    /// `divergence`: the replay's step.
    pub step: i64,
    /// `divergence`: the capture's line (the line's `line` key).
    pub capture_line: i64,
}

impl TraceEvent {
    /// The event of one of the core's lines (one that is an event).
    fn from_core(event: &ffi::wlcsim_tb_event, line: usize) -> TraceEvent {
        // SAFETY: the core's texts are never null, NUL-terminated and live
        // as long as the snapshot that `event` borrows; `bytes` holds
        // `n_bytes` bytes when the event has bytes.
        let (ev, json, record) = unsafe {
            let bytes = (event.has_bytes != 0).then(|| {
                if event.n_bytes == 0 {
                    Vec::new()
                } else {
                    std::slice::from_raw_parts(event.bytes, event.n_bytes).to_vec()
                }
            });
            let record = TraceRecord {
                attr: text(event.attr).to_owned(),
                path: text(event.path).to_owned(),
                hex: text(event.hex).to_owned(),
                bytes,
                data: text(event.data).to_owned(),
                error: text(event.error).to_owned(),
                mode: text(event.mode).to_owned(),
                what: text(event.what).to_owned(),
                cmd: text(event.cmd).to_owned(),
                expected: text(event.expected).to_owned(),
                got: text(event.got).to_owned(),
                ok: event.ok != 0,
                spurious: event.spurious != 0,
                changed: (event.changed != -1).then_some(event.changed != 0),
                fh: event.fh,
                offset: event.offset,
                result: event.result,
                pid: event.pid,
                step: event.step,
                capture_line: event.line,
            };
            (text(event.ev), text(event.json), record)
        };
        // The core has read the line as one JSON object already; this map
        // only gives the keys outside the record.
        let json = json.strip_prefix('\u{feff}').unwrap_or(json);
        let fields = match serde_json::from_str(json) {
            Ok(Value::Object(fields)) => fields,
            _ => Map::new(),
        };
        TraceEvent {
            ts_ns: event.ts_ns,
            ev: ev.to_owned(),
            fields,
            line,
            record,
        }
    }

    /// The attribute's name in the control file's words (`txlen`,
    /// `serial_number`, `battery/fan_level`), for file events.
    pub fn attr(&self) -> Option<&str> {
        Some(self.record.attr.as_str()).filter(|attr| !attr.is_empty())
    }

    /// The bytes the event carries (read, written, changed to, sent or
    /// answered), from its `hex` key; `Some` and empty for `"hex":""`.
    pub fn bytes(&self) -> Option<Vec<u8>> {
        self.record.bytes.clone()
    }

    /// The accessing process, where the simulator knew it (a `pid` above 0).
    pub fn pid(&self) -> Option<i32> {
        i32::try_from(self.record.pid).ok().filter(|&pid| pid > 0)
    }

    /// The open file's id, for events that have one (an `fh` other than -1).
    pub fn fh(&self) -> Option<i64> {
        Some(self.record.fh).filter(|&fh| fh != -1)
    }

    /// A key of the line, as JSON.
    pub fn get(&self, key: &str) -> Option<&Value> {
        self.fields.get(key)
    }

    /// The event on one line of a trace (without its `\n`), or `None` when
    /// the line is no event.
    pub fn parse(line: &str) -> Option<TraceEvent> {
        if line.contains('\n') {
            return None;
        }
        let snapshot = snapshot_of(line.as_bytes());
        let event = snapshot
            .lines()
            .next()
            .filter(|event| event.is_event != 0)?;
        Some(TraceEvent::from_core(event, 0))
    }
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

    /// The lines of a snapshot whose first line is line `first` of its
    /// file.
    pub(crate) fn from_snapshot(snapshot: &Snapshot, first: usize) -> TraceFile {
        let mut trace = TraceFile::default();
        for (index, event) in snapshot.lines().enumerate() {
            if event.is_event != 0 {
                trace
                    .events
                    .push(TraceEvent::from_core(event, first + index));
            // SAFETY: the core's `json` is never null and lives as long as
            // the snapshot.
            } else if !is_blank(unsafe { crate::core::bytes(event.json) }) {
                trace.skipped.push(first + index);
            }
        }
        trace
    }
}

fn is_blank(line: &[u8]) -> bool {
    line.iter().all(|b| matches!(b, b' ' | b'\t' | b'\r'))
}

fn snapshot_of(data: &[u8]) -> Snapshot {
    // SAFETY: `data` holds `data.len()` readable bytes; the snapshot
    // returned is owned by the caller.
    let trace = unsafe { ffi::wlcsim_tb_trace_parse(data.as_ptr().cast(), data.len()) };
    // SAFETY: a snapshot the core returned, owned from here on.
    unsafe { Snapshot::take(trace) }.expect("the test bed core is out of memory")
}

/// The events of a trace's bytes, and the lines skipped.
///
/// The test bed core reads the trace by the shared trace record's rules
/// (`libs/capture/trace_record.h`), as the capture library and the C++ and
/// Python test beds do, so that all of them find the same events in a file
/// and skip the same lines: lines end at `\n`; a line is an event when it
/// is one JSON object with a non-empty `ev`, a `ts_ns` from 0 to 2^63-1
/// and every key of the shared record of its type (`hex` as pairs of hex
/// digits); blank lines are passed over, and any other line (cut short,
/// still being written, not UTF-8, ...) is skipped and counted, never read
/// in part. The fixture captures in `tests/fixtures/captures` hold the
/// cases, with the events every reader must find, and their README gives
/// the rules in full.
pub fn parse_trace(data: &[u8]) -> TraceFile {
    TraceFile::from_snapshot(&snapshot_of(data), 1)
}

/// The events of the trace file at `path` and the lines skipped (none of
/// either when it does not exist yet). A last line still being written when
/// the file is read is skipped like any other line that is no event.
///
/// # Errors
/// [`Error::Io`] when the file cannot be read.
pub fn read_trace_file(path: &Path) -> Result<TraceFile> {
    let what = || format!("reading {}", path.display());
    let c_path = CString::new(path.as_os_str().as_bytes()).map_err(|_| Error::Io {
        what: what(),
        error: io::Error::new(io::ErrorKind::InvalidInput, "a NUL byte in the path"),
    })?;
    // SAFETY: a NUL-terminated path; the snapshot returned is owned by the
    // caller.
    let trace = unsafe { ffi::wlcsim_tb_trace_read_file(c_path.as_ptr(), 0) };
    let error = io::Error::last_os_error();
    // SAFETY: a snapshot the core returned, owned from here on.
    match unsafe { Snapshot::take(trace) } {
        Some(snapshot) => Ok(TraceFile::from_snapshot(&snapshot, 1)),
        None if error.kind() == io::ErrorKind::NotFound => Ok(TraceFile::default()),
        None => Err(Error::Io {
            what: what(),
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
                r#"{"ts_ns":5,"ev":"write","pid":41,"fh":3,"attr":"txlen","hex":"35","result":1,"size":9}"#,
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
        assert_eq!(
            (write.bytes(), write.record.result),
            (Some(b"5".to_vec()), 1)
        );
        assert_eq!(write.get("size"), Some(&Value::from(9)));
        assert_eq!(
            (tx.line, tx.pid(), tx.fh(), tx.attr()),
            (2, None, None, None)
        );
        assert_eq!(
            (tx.bytes(), tx.record.hex.as_str()),
            (Some(vec![0x0a, 0x0b]), "0a0b")
        );
    }

    #[test]
    fn one_line_is_parsed_alone() {
        let event = TraceEvent::parse(r#"{"ts_ns":7,"ev":"control","cmd":"reset","ok":false}"#)
            .expect("an event");
        assert_eq!(
            (event.line, event.record.cmd.as_str(), event.record.ok),
            (0, "reset", false)
        );
        for not_one in [
            r#"{"ts_ns":7,"ev":"open"}"#.to_owned() + "\n" + r#"{"ts_ns":8,"ev":"open"}"#,
            r#"{"ts_ns":7.5,"ev":"open"}"#.to_owned(),
            String::new(),
        ] {
            assert_eq!(TraceEvent::parse(&not_one), None, "{not_one:?}");
        }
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
