// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! rust/README.md's example program, built by scripts/check-rust.sh as a
//! crate of its own (named by WLC_README_EXAMPLE), run against the
//! simulator: the answer on stdout, a pad error as exit status 1.

use std::process::Command;

use wlcproto_testbed::{Options, Simulator};

#[test]
fn the_readme_program_prints_answers_and_fails_on_errors() {
    let program = match std::env::var_os("WLC_README_EXAMPLE") {
        Some(program) => program,
        None => {
            eprintln!("skipped: WLC_README_EXAMPLE names no built example (scripts/check-rust.sh sets it)");
            return;
        }
    };
    // This process's environment stays as it is: the program gets the
    // simulator's directories in its own.
    let sim = match Simulator::with_options_or_skip(&Options {
        export_environment: false,
        ..Options::default()
    }) {
        Some(sim) => sim,
        None => return,
    };
    let run = |args: &[&str]| {
        let output = Command::new(&program)
            .args(args)
            .envs(sim.environment())
            .output()
            .unwrap();
        let text = |bytes: &[u8]| String::from_utf8_lossy(bytes).into_owned();
        (
            output.status.code(),
            text(&output.stdout),
            text(&output.stderr),
        )
    };

    sim.reply(7, &[0xaa, 0xbb]).unwrap();
    assert_eq!(
        run(&["7", "01"]),
        (Some(0), "answer: aabb\n".to_owned(), String::new())
    );
    assert_eq!(
        run(&[]).1,
        "answer: 0102\n",
        "the pad echoes the default request"
    );

    sim.error_frame(0x42).unwrap();
    let (status, stdout, stderr) = run(&["7", "01"]);
    assert_eq!((status, stdout.as_str()), (Some(1), ""));
    assert!(
        stderr.ends_with("wlc-request: sendPropRequest: pad error 0x42\n"),
        "{stderr}"
    );

    assert_eq!(run(&["32"]).0, Some(1), "a type above 31 is refused");
    assert_eq!(run(&["x"]).0, Some(64));
}
