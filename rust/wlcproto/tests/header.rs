// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The Rust view of the header agrees with the header itself: every status
//! by its C name and value, and the constants the safe layer relies on.
//! (FwUpdateData's layout is checked by the bindings' own layout tests in
//! wlcproto-sys, against what clang reads in the header.)

use std::collections::BTreeMap;

use wlcproto::{InfoId, Status};

/// The header's integer `#define`s whose names start with `prefix`.
fn defines(prefix: &str) -> BTreeMap<String, i64> {
    let header = wlcproto::sys::HEADER_PATH.expect("the cargo build names the header");
    let header = std::fs::read_to_string(header).expect("the header");
    header
        .lines()
        .filter_map(|line| {
            let mut words = line.strip_prefix("#define ")?.split_whitespace();
            let name = words.next()?;
            let value = words.next()?.trim_end_matches('u');
            let value = match value.strip_prefix("0x") {
                Some(hex) => i64::from_str_radix(hex, 16).ok()?,
                None => value.parse().ok()?,
            };
            name.starts_with(prefix).then(|| (name.to_owned(), value))
        })
        .collect()
}

#[test]
fn status_names_and_codes_are_the_headers() {
    let mut from_rust: BTreeMap<String, i64> = Status::ALL
        .iter()
        .map(|s| (s.name().to_owned(), i64::from(s.code())))
        .collect();
    from_rust.insert("WLC_OK".to_owned(), 0);
    let mut from_header = defines("WLC_ERR_");
    from_header.extend(defines("WLC_OK"));
    assert_eq!(from_rust, from_header);
    for status in Status::ALL {
        assert_eq!(Status::from_code(status.code()), Some(status));
    }
}

#[test]
fn constants_are_the_headers() {
    let sizes = defines("WLC_");
    assert_eq!(
        sizes["WLC_MAX_FRAME_PAYLOAD"],
        wlcproto::MAX_FRAME_PAYLOAD as i64
    );
    assert_eq!(sizes["WLC_BUFFER_SIZE"], wlcproto::BUFFER_SIZE as i64);
    assert_eq!(
        sizes["WLC_FWUPDATE_LONG"],
        i64::from(wlcproto::sys::WLC_FWUPDATE_LONG)
    );
    assert_eq!(
        defines("WLC_INFO_").len(),
        InfoId::ALL.len(),
        "an info id without a variant"
    );
    let names = [
        "QISPEC",
        "COMPATIBILITY",
        "MAXPOWER",
        "NEGOPOWER",
        "TXLIMITREASON",
    ];
    for (id, name) in InfoId::ALL.iter().zip(names) {
        assert_eq!(
            i64::from(id.raw()),
            defines("WLC_INFO_")[&format!("WLC_INFO_{name}")],
            "{id:?}"
        );
    }
}
