//! Events of the simulator's JSON-lines trace.

use std::path::Path;

use serde_json::{Map, Value};

use crate::{Error, Result};

/// One line of the trace: when, what kind, and every key the line holds.
#[derive(Debug, Clone, PartialEq)]
pub struct TraceEvent {
    /// CLOCK_MONOTONIC time of the event, in nanoseconds.
    pub ts_ns: i64,
    /// The kind: `open`, `read`, `write`, `poll`, `change`, `tx`, `pad`,
    /// `ccreset`, `control`, ...
    pub ev: String,
    /// Every key of the line, `ts_ns` and `ev` included.
    pub fields: Map<String, Value>,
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

    /// A key of the line.
    pub fn get(&self, key: &str) -> Option<&Value> {
        self.fields.get(key)
    }

    fn parse(line: &str) -> Option<TraceEvent> {
        let fields = match serde_json::from_str::<Value>(line).ok()? {
            Value::Object(fields) => fields,
            _ => return None,
        };
        Some(TraceEvent {
            ts_ns: fields.get("ts_ns")?.as_i64()?,
            ev: fields.get("ev")?.as_str()?.to_owned(),
            fields,
        })
    }
}

/// Every complete event in the trace file at `path` (none when it does not
/// exist yet).
///
/// # Errors
/// [`Error::Io`] when the file cannot be read, [`Error::Trace`] for a
/// complete line that is no event.
pub fn read_trace(path: &Path) -> Result<Vec<TraceEvent>> {
    let text = match std::fs::read_to_string(path) {
        Ok(text) => text,
        Err(error) if error.kind() == std::io::ErrorKind::NotFound => return Ok(Vec::new()),
        Err(error) => {
            return Err(Error::Io {
                what: format!("reading {}", path.display()),
                error,
            })
        }
    };
    // The simulator writes each event with one write call; a last line
    // without its end is still being written.
    let complete = match text.rfind('\n') {
        Some(end) => &text[..end],
        None => return Ok(Vec::new()),
    };
    complete
        .split('\n')
        .enumerate()
        .map(|(index, line)| {
            TraceEvent::parse(line).ok_or_else(|| Error::Trace {
                line: index + 1,
                text: line.to_owned(),
            })
        })
        .collect()
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn complete_lines_are_events_and_a_partial_one_is_not() {
        let dir = tempfile::tempdir().unwrap();
        let path = dir.path().join("trace.jsonl");
        std::fs::write(
            &path,
            concat!(
                r#"{"ts_ns":5,"ev":"write","attr":"txlen","hex":"35","result":1}"#,
                "\n",
                r#"{"ts_ns":9,"ev":"tx","hex":"0a0b"}"#,
                "\n",
                r#"{"ts_ns":12,"ev":"rea"#,
            ),
        )
        .unwrap();
        let events = read_trace(&path).unwrap();
        assert_eq!(events.len(), 2);
        assert_eq!(
            (events[0].ts_ns, events[0].ev.as_str(), events[0].attr()),
            (5, "write", Some("txlen"))
        );
        assert_eq!(events[0].bytes(), Some(b"5".to_vec()));
        assert_eq!(events[1].bytes(), Some(vec![0x0a, 0x0b]));
        assert_eq!(events[1].attr(), None);
    }

    #[test]
    fn a_missing_trace_is_empty_and_a_broken_line_is_an_error() {
        let dir = tempfile::tempdir().unwrap();
        assert_eq!(read_trace(&dir.path().join("none")).unwrap(), Vec::new());
        let path = dir.path().join("trace.jsonl");
        std::fs::write(&path, "{\"ts_ns\":1,\"ev\":\"open\"}\n[1]\n").unwrap();
        assert!(matches!(
            read_trace(&path),
            Err(Error::Trace { line: 2, .. })
        ));
    }
}
