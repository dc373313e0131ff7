// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The test bed's own promises: nothing left behind, refusals explained,
//! state and trace read back.

use std::fs;
use std::os::unix::io::AsRawFd;
use std::panic;
use std::path::{Path, PathBuf};
use std::time::Duration;

use wlcproto_testbed::{remove_stale_directories, Error, Fault, Options, Simulator};

fn mounted(path: &Path) -> bool {
    let mounts = fs::read_to_string("/proc/self/mounts").unwrap();
    let wanted = path.to_string_lossy();
    mounts
        .lines()
        .any(|line| line.split(' ').nth(1) == Some(wanted.as_ref()))
}

/// The mount point and the directory that holds it.
fn places(sim: &Simulator) -> (PathBuf, PathBuf) {
    let mount = sim.mount_point().to_owned();
    let root = mount.parent().unwrap().to_owned();
    (mount, root)
}

macro_rules! sim_or_skip {
    () => {
        match Simulator::start_or_skip() {
            Some(sim) => sim,
            None => return,
        }
    };
}

#[test]
fn nothing_is_left_after_drop_stop_or_panic() {
    let sim = sim_or_skip!();
    let (mount, root) = places(&sim);
    assert!(mounted(&mount));
    drop(sim);
    assert!(!mounted(&mount) && !root.exists(), "after drop");

    let mut sim = sim_or_skip!();
    let (mount, root) = places(&sim);
    sim.stop().unwrap();
    assert!(!mounted(&mount) && !root.exists(), "after stop");
    assert!(sim.exit_status().unwrap().success());
    sim.stop().unwrap();

    let mut seen = None;
    let outcome = panic::catch_unwind(panic::AssertUnwindSafe(|| {
        let sim = sim_or_skip!();
        seen = Some(places(&sim));
        panic!("a failing test");
    }));
    assert!(outcome.is_err());
    let (mount, root) = seen.expect("started");
    assert!(!mounted(&mount) && !root.exists(), "after a panic");
}

#[test]
fn a_simulator_that_died_is_unmounted_and_reported() {
    let mut sim = sim_or_skip!();
    let (mount, root) = places(&sim);
    // SAFETY: the pid of our own running child.
    unsafe { libc::kill(sim.pid().unwrap() as libc::pid_t, libc::SIGKILL) };
    // A wait for an event that never comes ends when the simulator does.
    match sim.wait_for("no-such-event", None, 0, Duration::from_secs(30)) {
        Err(Error::NoEvent { why, .. }) => {
            assert!(why.starts_with(": wlcsim ended first"), "{why}")
        }
        other => panic!("{other:?}"),
    }
    assert!(!sim.running());
    assert!(matches!(sim.stop(), Err(Error::Exited { .. })));
    assert!(!mounted(&mount) && !root.exists());
}

#[test]
fn refused_commands_carry_the_simulator_reason() {
    let sim = sim_or_skip!();
    match sim.control("fault no_such_fault") {
        Err(Error::Refused { command, reason }) => {
            assert_eq!(command, "fault no_such_fault");
            assert!(reason != "refused" && !reason.is_empty(), "{reason}");
        }
        other => panic!("{other:?}"),
    }
    for text in ["", "clear\nreset"] {
        assert!(
            matches!(sim.control(text), Err(Error::BadCommand(_))),
            "{text:?}"
        );
    }
}

#[test]
fn settings_state_and_trace_read_back() {
    let sim = sim_or_skip!();
    sim.set("alignment", "M2C").unwrap();
    sim.set_raw("ptmc_id", b"").unwrap();
    sim.fault(Fault::BadCrc).unwrap();
    sim.delay_txdone(Duration::from_millis(7)).unwrap();
    let mark = sim.trace_mark().unwrap();
    assert_eq!(sim.read("alignment").unwrap(), "M2C\n");
    assert_eq!(sim.read("ptmc_id").unwrap(), "");
    // The mark counts lines; as every line wlcsim writes is an event, it
    // counts events as well (a release may be traced in between).
    let later = sim.trace_from(mark).unwrap();
    assert!(sim.trace().unwrap()[mark..].starts_with(&later));
    let read_attrs: Vec<_> = later
        .iter()
        .filter(|e| e.ev == "read")
        .filter_map(|e| e.attr())
        .collect();
    assert!(
        read_attrs.contains(&"alignment") && read_attrs.contains(&"ptmc_id"),
        "{read_attrs:?}"
    );
    // A reader's last read is the empty one at the end of the file.
    let alignment_reads = sim.events("read", Some("alignment")).unwrap();
    assert!(alignment_reads
        .iter()
        .any(|e| e.bytes() == Some(b"M2C\n".to_vec())));
    let state = sim.state().unwrap();
    assert_eq!(
        (state.faults.as_slice(), state.txdone_delay_ms),
        (&["bad_crc".to_owned()][..], 7)
    );
    sim.reset().unwrap();
    assert!(sim.state().unwrap().faults.is_empty());
}

#[test]
fn wait_for_returns_the_first_event_or_says_why_none() {
    let sim = sim_or_skip!();
    // One traced already is returned at once; one still to come when it is.
    let mark = sim.trace_mark().unwrap();
    sim.notify("alignment").unwrap();
    let now = Duration::ZERO;
    let seen = sim
        .wait_for("change", Some("alignment"), mark, now)
        .unwrap();
    assert_eq!(seen.attr(), Some("alignment"));
    let later = sim.trace_mark().unwrap();
    sim.at(Duration::from_millis(30), "set ptmc_id 4321")
        .unwrap();
    let change = sim
        .wait_for("change", None, later, Duration::from_secs(5))
        .unwrap();
    assert_eq!(change.attr(), Some("ptmc_id"));
    assert_eq!(change.bytes(), Some(b"4321\n".to_vec()));

    let none = sim.wait_for("tx", None, 0, Duration::from_millis(50));
    assert_eq!(
        none.unwrap_err().to_string(),
        "no \"tx\" event in the trace within 50 ms"
    );
    let other = sim.wait_for("change", Some("txdone"), later, Duration::from_millis(20));
    assert_eq!(
        other.unwrap_err().to_string(),
        "no \"change\" event on txdone in the trace within 20 ms"
    );
}

#[test]
fn a_simulator_can_move_to_another_thread() {
    let sim = sim_or_skip!();
    let mark = sim.trace_mark().unwrap();
    let sim = std::thread::spawn(move || {
        sim.notify("alignment").unwrap();
        sim
    })
    .join()
    .unwrap();
    let change = sim.wait_for("change", Some("alignment"), mark, Duration::from_secs(5));
    assert_eq!(change.unwrap().attr(), Some("alignment"));
}

#[test]
fn the_environment_names_the_three_directories() {
    let sim = match Simulator::with_options_or_skip(&Options {
        export_environment: false,
        ..Options::default()
    }) {
        Some(sim) => sim,
        None => return,
    };
    let names: Vec<_> = sim
        .environment()
        .iter()
        .map(|(name, dir)| (*name, dir.is_dir()))
        .collect();
    assert_eq!(
        names,
        [
            ("VENDOR_VELTRA_WLC_DEV_DIR", true),
            ("VENDOR_VELTRA_WLC_PSP_DIR", true),
            ("VENDOR_VELTRA_BATT_PSP_DIR", true)
        ]
    );
    assert!(sim.path("serial_number").starts_with(sim.psp_dir()));
    assert!(sim.path("battery/fan_level").starts_with(sim.batt_dir()));
}

#[test]
fn the_directories_of_dead_test_beds_are_removed_and_named() {
    let base = tempfile::tempdir().unwrap();
    let make = |name: &str| {
        let dir = base.path().join(name);
        fs::create_dir(&dir).unwrap();
        fs::File::create(dir.join("trace.jsonl")).unwrap();
        (
            dir.clone(),
            fs::File::create(dir.join("owner.lock")).unwrap(),
        )
    };
    let (dead, _) = make("wlcsim-testbed-dead");
    let (alive, lock) = make("wlcsim-testbed-alive");
    // SAFETY: flock on a descriptor this test owns.
    assert_eq!(unsafe { libc::flock(lock.as_raw_fd(), libc::LOCK_EX) }, 0);
    let removed = remove_stale_directories(Some(base.path())).unwrap();
    assert_eq!(removed, std::slice::from_ref(&dead));
    assert!(!dead.exists() && alive.exists());
    assert_eq!(
        remove_stale_directories(Some(base.path())).unwrap(),
        Vec::<PathBuf>::new()
    );
}

#[test]
fn a_missing_simulator_is_named() {
    let options = Options {
        wlcsim: Some("/nonexistent/wlcsim".into()),
        ..Options::default()
    };
    match Simulator::with_options(&options) {
        Err(Error::NotFound(message)) => {
            assert_eq!(message, "/nonexistent/wlcsim: not an executable wlcsim")
        }
        other => panic!("{other:?}"),
    }
}
