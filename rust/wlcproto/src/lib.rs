// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Safe API of `libwlcproto_aidl-default`, through which a wireless-charging
//! service talks to its charger driver's sysfs attributes and, through the
//! driver, to the charging pad.
//!
//! Everything goes through one handle, [`Wlc`]: the library keeps
//! process-wide state and needs serialised callers, so a process has at
//! most one live handle and every call takes `&mut self`. Every call
//! returns a [`Result`]; an [`Error`] names the C function and the
//! library's [`Status`], or the pad's own code from an error frame, or the
//! argument that was out of range before anything was called. Answers are
//! owned `Vec<u8>`s; the crate sizes every buffer itself.
//!
//! The framing helpers [`crc8`] and [`packet_tlv`] keep no state and need
//! no handle.
//!
//! ```
//! use std::time::Duration;
//! # // Against the simulator here (skipped only with WLC_SKIP_WITHOUT_SIM=1).
//! # let sim = match wlcproto_testbed::Simulator::start_or_skip() {
//! #     Some(sim) => sim,
//! #     None => return Ok(()),
//! # };
//! # sim.reply(5, &[0xaa, 0xbb])?;
//!
//! let mut wlc = wlcproto::Wlc::init()?;
//! let answer = wlc.send_prop_request(5, &[0x01, 0x02], Some(Duration::from_secs(1)))?;
//! println!("pad answered {answer:02x?}");
//! # assert_eq!(answer, [0xaa, 0xbb]);
//! # Ok::<(), Box<dyn std::error::Error>>(())
//! ```

#![deny(missing_docs)]

mod error;
mod framing;
mod handle;
mod types;

pub use error::{Error, Result, Status};
pub use framing::{crc8, packet_tlv};
pub use handle::Wlc;
pub use types::{Alignment, AuthType, FwUpdateData, FwUpdateForm, InfoId, Serial};

/// The raw bindings this crate is built on.
pub use wlcproto_sys as sys;

/// The longest payload of a framed request (`WLC_MAX_FRAME_PAYLOAD`).
pub const MAX_FRAME_PAYLOAD: usize = sys::WLC_MAX_FRAME_PAYLOAD as usize;

/// The longest authentication message, and the size of every answer
/// buffer (`WLC_BUFFER_SIZE`).
pub const BUFFER_SIZE: usize = sys::WLC_BUFFER_SIZE as usize;
