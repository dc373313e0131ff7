// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The simulator's faults and quirks, as the test bed core lists them.

use wlcproto_testbed_sys as ffi;

use crate::core::text;

/// One fault or quirk of the simulator.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct TableEntry {
    /// Its name: `fault NAME ...` switches a fault on, `--quirk NAME` a
    /// quirk.
    pub name: String,
    /// A fault's arguments as `wlcsim --list-faults` prints them (`""` for
    /// none, `"[N]"`, `"CODE"`, `"ATTR [ERRNO]"`); `""` for a quirk.
    pub arguments: String,
    /// What it does (for a quirk: the rule it breaks).
    pub about: String,
}

fn table(
    count: unsafe extern "C" fn() -> usize,
    entry: unsafe extern "C" fn(usize) -> *const ffi::wlcsim_tb_table_entry,
) -> Vec<TableEntry> {
    // SAFETY: the core's tables are static: the entries below the count
    // and their texts live as long as the program.
    unsafe {
        (0..count())
            .map_while(|index| entry(index).as_ref())
            .map(|entry| TableEntry {
                name: text(entry.name).to_owned(),
                arguments: text(entry.arguments).to_owned(),
                about: text(entry.about).to_owned(),
            })
            .collect()
    }
}

/// The simulator's faults, as `wlcsim --list-faults` lists them; the
/// [`Fault`](crate::Fault) values are those without arguments.
pub fn fault_table() -> Vec<TableEntry> {
    table(ffi::wlcsim_tb_fault_count, ffi::wlcsim_tb_fault)
}

/// The simulator's quirks (`wlcsim --quirk NAME`), as
/// `wlcsim --list-quirks` lists them.
pub fn quirk_table() -> Vec<TableEntry> {
    table(ffi::wlcsim_tb_quirk_count, ffi::wlcsim_tb_quirk)
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::Fault;

    #[test]
    fn every_fault_value_is_a_fault_without_arguments() {
        let table = fault_table();
        for fault in Fault::ALL {
            let entry = table.iter().find(|entry| entry.name == fault.name());
            assert_eq!(
                entry.map(|entry| entry.arguments.as_str()),
                Some(""),
                "{fault:?}"
            );
        }
        let quirks = quirk_table();
        assert!(!quirks.is_empty());
        assert!(quirks
            .iter()
            .all(|quirk| quirk.arguments.is_empty() && !quirk.about.is_empty()));
    }
}
