// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The simulator's settings and counters, as `control/state` reports them.

use std::collections::BTreeMap;

use serde_json::Value;

/// One reading of `control/state`.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct State {
    /// The active faults in the words of the `fault` command
    /// (`"refuse txlen EBUSY"`, `"once bad_crc"`).
    pub faults: Vec<String>,
    /// Milliseconds from the `txlen` write to `txdone`.
    pub txdone_delay_ms: i64,
    /// Milliseconds from `txdone` to `rxdone`.
    pub rxdone_delay_ms: i64,
    /// What the driver model counted since the mount or the last reset:
    /// `transmissions`, `answers`, `auth_messages`, `ccresets`, ...
    pub counters: BTreeMap<String, i64>,
    /// The whole object, for keys not parsed here.
    pub json: Value,
}

impl State {
    /// A counter by name, 0 when the simulator reports none.
    pub fn counter(&self, name: &str) -> i64 {
        self.counters.get(name).copied().unwrap_or(0)
    }

    pub(crate) fn parse(text: &str) -> Option<State> {
        let json: Value = serde_json::from_str(text).ok()?;
        let faults = json
            .get("faults")?
            .as_array()?
            .iter()
            .map(|fault| fault.as_str().map(str::to_owned))
            .collect::<Option<Vec<_>>>()?;
        let delays = json.get("delays")?;
        let counters = json
            .get("counters")?
            .as_object()?
            .iter()
            .map(|(name, value)| Some((name.clone(), value.as_i64()?)))
            .collect::<Option<BTreeMap<_, _>>>()?;
        Some(State {
            faults,
            txdone_delay_ms: delays.get("txdone_ms")?.as_i64()?,
            rxdone_delay_ms: delays.get("rxdone_ms")?.as_i64()?,
            counters,
            json,
        })
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn parses_the_documented_shape() {
        let state = State::parse(
            r#"{"faults":["refuse txlen EBUSY","once bad_crc"],"delays":{"txdone_ms":5,"rxdone_ms":10},
                "replies":{},"counters":{"transmissions":3,"answers":2,"ccresets":1}}"#,
        )
        .unwrap();
        assert_eq!(state.faults, ["refuse txlen EBUSY", "once bad_crc"]);
        assert_eq!((state.txdone_delay_ms, state.rxdone_delay_ms), (5, 10));
        assert_eq!(
            (state.counter("ccresets"), state.counter("auth_messages")),
            (1, 0)
        );
    }

    #[test]
    fn refuses_what_is_not_a_state() {
        for text in [
            "",
            "[]",
            r#"{"faults":[1],"delays":{"txdone_ms":5,"rxdone_ms":10},"counters":{}}"#,
        ] {
            assert_eq!(State::parse(text), None, "{text}");
        }
    }
}
