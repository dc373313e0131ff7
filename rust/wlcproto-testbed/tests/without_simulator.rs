// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Where no simulator can run, a test that needs one fails, unless the
//! environment opts into skipping. A test binary of its own: it changes
//! the process's environment.

use std::panic;

use wlcproto_testbed::{Options, Simulator};

/// What `start_or_skip` did: `Ok(true)` a simulator, `Ok(false)` a skip,
/// `Err` the panic's message.
fn outcome(options: &Options) -> Result<bool, String> {
    // The panic is expected: its report stays off stderr, a failing
    // assertion's later does not.
    let report = panic::take_hook();
    panic::set_hook(Box::new(|_| {}));
    let result = panic::catch_unwind(|| Simulator::with_options_or_skip(options).is_some());
    panic::set_hook(report);
    result.map_err(|payload| {
        payload
            .downcast_ref::<String>()
            .cloned()
            .unwrap_or_else(|| "(no message)".to_owned())
    })
}

#[test]
fn a_test_bed_that_cannot_start_fails_unless_skipping_is_chosen() {
    // The simulator for the cases where one is there, found first.
    let wlcsim = wlcproto_testbed::find_wlcsim(None);
    let empty = tempfile::tempdir().unwrap();
    std::env::remove_var("WLCSIM");
    std::env::set_var("PATH", empty.path());

    let not_found = "the simulator did not start: wlcsim not found on PATH; set WLCSIM \
                     to its path (set WLC_SKIP_WITHOUT_SIM=1 to skip the tests that need it)";
    type Setting = Option<&'static str>;
    let cases: &[(Setting, Setting, Result<bool, &str>)] = &[
        // (WLC_SKIP_WITHOUT_SIM, WLC_REQUIRE_SIM, outcome)
        (None, None, Err(not_found)),
        (Some("0"), None, Err(not_found)),
        (Some("yes"), None, Err(not_found)),
        (Some("1"), None, Ok(false)),
        (Some("1"), Some("0"), Ok(false)),
        (Some("1"), Some("1"), Err(not_found)),
    ];
    for &(skip, require, expected) in cases {
        for (name, value) in [("WLC_SKIP_WITHOUT_SIM", skip), ("WLC_REQUIRE_SIM", require)] {
            match value {
                Some(value) => std::env::set_var(name, value),
                None => std::env::remove_var(name),
            }
        }
        let got = outcome(&Options::default());
        assert_eq!(
            got.as_ref().map(|&b| b).map_err(String::as_str),
            expected,
            "skip {skip:?}, require {require:?}"
        );
    }

    // A simulator that is there but cannot mount (its FUSE device is
    // missing) is the same case; any other failure to start fails always.
    let wlcsim = wlcsim.expect("a wlcsim ($WLCSIM or on PATH) for the cases with one");
    std::env::set_var("WLCSIM_FUSE_DEVICE", empty.path().join("no-fuse"));
    std::env::remove_var("WLC_REQUIRE_SIM");
    let with = Options {
        wlcsim: Some(wlcsim),
        ..Options::default()
    };
    std::env::set_var("WLC_SKIP_WITHOUT_SIM", "1");
    assert_eq!(outcome(&with), Ok(false));
    std::env::remove_var("WLC_SKIP_WITHOUT_SIM");
    let message = outcome(&with).unwrap_err();
    assert!(
        message.starts_with("the simulator did not start: wlcsim cannot mount here")
            && message.ends_with("(set WLC_SKIP_WITHOUT_SIM=1 to skip the tests that need it)"),
        "{message}"
    );
    let broken = Options {
        args: vec!["--no-such-option".into()],
        ..with
    };
    std::env::set_var("WLC_SKIP_WITHOUT_SIM", "1");
    std::env::remove_var("WLCSIM_FUSE_DEVICE");
    let message = outcome(&broken).unwrap_err();
    assert!(
        message.starts_with("the simulator did not start: wlcsim did not start"),
        "{message}"
    );
}
