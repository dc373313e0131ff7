// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The `wlcsim` driver simulator as a test fixture.
//!
//! A [`Simulator`] mounts a fresh `wlcsim` in a new temporary directory,
//! points the library at it (the `VENDOR_VELTRA_*` environment variables),
//! steers the pad and the driver through the control file's commands as
//! methods, and reads back its state and its trace. Dropping it stops the
//! simulator, unmounts it and removes the directory, also when a test
//! panics; a killed test process takes its simulator with it.
//!
//! It is a safe layer over the test bed core `libwlcsim_testbed` (the
//! `wlcproto-testbed-sys` crate binds it), which the C++ and Python test
//! beds wrap as well: starting and stopping, the commands, the state text
//! and the trace have one implementation. The core reads the trace by the
//! shared trace record's rules ([`parse_trace`] gives them): lines that are
//! no event are skipped and counted ([`TraceFile`]), never read in part.
//!
//! # Where no simulator can run
//!
//! The simulator is `$WLCSIM`, else `wlcsim` on `PATH`, and mounting it
//! needs a usable `/dev/fuse`. Where either is missing,
//! [`Simulator::start_or_skip`] fails the test with the reason. To skip
//! such tests instead (a machine without FUSE), opt in with
//! `WLC_SKIP_WITHOUT_SIM=1` ([`SKIP_ENV`]): the test then returns early
//! and, as Rust's test harness has no skipped outcome, reads `ok`, with the
//! reason on stderr (`cargo test -- --nocapture` shows it).
//! `WLC_REQUIRE_SIM=1` ([`REQUIRE_ENV`]) overrides the opt-in.
//!
//! ```
//! use std::time::Duration;
//! use wlcproto::{Error, Status};
//! use wlcproto_testbed::{Fault, Simulator};
//!
//! // The handle first: the library's state is per process, and the
//! // handle keeps other tests' simulators out of the environment.
//! let mut wlc = wlcproto::Wlc::init_blocking()?;
//! let sim = match Simulator::start_or_skip() {
//!     Some(sim) => sim,
//!     None => return Ok(()), // no simulator here, and WLC_SKIP_WITHOUT_SIM=1
//! };
//! wlc.reinit()?; // reads the directories the simulator exported
//! let second = Some(Duration::from_secs(1));
//! sim.reply(5, &[0xaa, 0xbb])?;
//! assert_eq!(wlc.send_prop_request(5, &[0x01], second)?, [0xaa, 0xbb]);
//! assert_eq!(sim.events("tx", None)?.len(), 1);
//!
//! // A fault is a `Fault` value: here the answer's CRC byte is inverted.
//! sim.fault(Fault::BadCrc)?;
//! assert_eq!(
//!     wlc.send_prop_request(5, &[0x01], second),
//!     Err(Error::Status { function: "sendPropRequest", status: Status::Crc })
//! );
//! # Ok::<(), Box<dyn std::error::Error>>(())
//! ```

#![deny(missing_docs)]

mod core;
mod hex;
mod simulator;
mod state;
mod tables;
mod trace;

pub use simulator::{
    find_wlcsim, remove_stale_directories, Fault, Options, Simulator, EXIT_NO_FUSE, REQUIRE_ENV,
    SKIP_ENV, WLCSIM_ENV,
};
pub use state::State;
pub use tables::{fault_table, quirk_table, TableEntry};
pub use trace::{parse_trace, read_trace, read_trace_file, TraceEvent, TraceFile, TraceRecord};

/// Why the simulator could not be started, steered or read.
#[derive(Debug, thiserror::Error)]
#[non_exhaustive]
pub enum Error {
    /// No simulator to run.
    #[error("{0}")]
    NotFound(String),
    /// `/dev/fuse` is missing or not usable: nothing can be mounted here.
    #[error("wlcsim cannot mount here (no usable /dev/fuse): {log}")]
    FuseUnavailable {
        /// What the simulator printed.
        log: String,
    },
    /// The simulator did not come up.
    #[error("wlcsim did not start: {0}")]
    Start(String),
    /// The simulator refused a control command.
    #[error("wlcsim refused {command:?}: {reason}")]
    Refused {
        /// The command.
        command: String,
        /// The simulator's reason.
        reason: String,
    },
    /// Text that is not one control command.
    #[error("one control command is needed, not {0:?}")]
    BadCommand(String),
    /// A file or process operation failed.
    #[error("{what}: {error}")]
    Io {
        /// What was being done.
        what: String,
        /// The error.
        #[source]
        error: std::io::Error,
    },
    /// A trace line that is no event. The readers of this version skip
    /// such lines and report them ([`TraceFile::skipped`]) instead.
    #[error("trace line {line} is no event: {text}")]
    Trace {
        /// The line's number, from 1.
        line: usize,
        /// Its text.
        text: String,
    },
    /// An awaited trace event did not come: the time-out passed, or the
    /// simulator ended first (see [`Simulator::wait_for`]).
    #[error("no {what} in the trace{why}")]
    NoEvent {
        /// What was awaited (`"poll" event on txdone`).
        what: String,
        /// ` within 5000 ms`, or `: wlcsim ended first` and its log.
        why: String,
    },
    /// `control/state` held no state.
    #[error("control/state is no state: {0}")]
    State(String),
    /// The simulator ended with a failure before it was stopped.
    #[error("wlcsim exited with {status}: {log}")]
    Exited {
        /// How it ended.
        status: std::process::ExitStatus,
        /// What it printed.
        log: String,
    },
}

/// `Result` with this crate's [`Error`].
pub type Result<T> = std::result::Result<T, Error>;
