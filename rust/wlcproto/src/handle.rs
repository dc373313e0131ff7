// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The one handle through which the library is called.

use std::sync::{Condvar, Mutex};
use std::time::Duration;

use wlcproto_sys as sys;

use crate::error::{check, Error, Result};
use crate::types::{Alignment, AuthType, FwUpdateData, FwUpdateForm, InfoId, Serial};

/// Whether a [`Wlc`] is alive, and a wait for it to go.
static LIVE: Mutex<bool> = Mutex::new(false);
static RELEASED: Condvar = Condvar::new();

/// The library, set up: the only way to call it.
///
/// The library keeps process-wide state (attribute paths, the frame
/// sequence counter, the 250 ms pacing deadline) and has no locks, so at
/// most one `Wlc` lives in a process and every call takes `&mut self`:
/// calls cannot interleave. Share it between threads in a `Mutex`.
///
/// Where the library looks comes from three properties (on a host build
/// the environment variables `VENDOR_VELTRA_WLC_DEV_DIR`,
/// `VENDOR_VELTRA_WLC_PSP_DIR` and `VENDOR_VELTRA_BATT_PSP_DIR`), read by
/// [`Wlc::init`] and again by [`Wlc::reinit`].
///
/// Requests block the calling thread: each waits until 250 ms after the
/// previous successful answer, then for the driver's done flags.
///
/// ```
/// # let sim = match wlcproto_testbed::Simulator::start_or_skip() {
/// #     Some(sim) => sim,
/// #     None => return Ok(()),
/// # };
/// let mut wlc = wlcproto::Wlc::init()?;
/// assert_eq!(wlcproto::Wlc::init().unwrap_err(), wlcproto::Error::InUse);
/// if let Ok(serial) = wlc.is_device_present() {
///     println!("charger {:02x}:{:08x}", serial.kind, serial.value);
/// }
/// # Ok::<(), wlcproto::Error>(())
/// ```
#[derive(Debug)]
pub struct Wlc {
    // Not constructible outside this module.
    _private: (),
}

impl Wlc {
    /// Sets the library up (`initWlcProto()`) and returns the handle.
    ///
    /// # Errors
    /// [`Error::InUse`] while another handle lives; [`Error::InitFailed`]
    /// when a path could not be allocated.
    pub fn init() -> Result<Wlc> {
        let mut live = LIVE.lock().unwrap_or_else(|poisoned| poisoned.into_inner());
        if *live {
            return Err(Error::InUse);
        }
        Wlc::take(&mut live)
    }

    /// As [`Wlc::init`], but waits for a live handle to be dropped instead
    /// of failing with [`Error::InUse`] (for tests that run in parallel
    /// threads, each with its own handle in turn).
    pub fn init_blocking() -> Result<Wlc> {
        let mut live = LIVE.lock().unwrap_or_else(|poisoned| poisoned.into_inner());
        while *live {
            live = RELEASED
                .wait(live)
                .unwrap_or_else(|poisoned| poisoned.into_inner());
        }
        Wlc::take(&mut live)
    }

    fn take(live: &mut bool) -> Result<Wlc> {
        // SAFETY: no other handle lives (checked under the lock), so no
        // other call of the library runs; initWlcProto() takes no arguments.
        if unsafe { sys::initWlcProto() } != 0 {
            return Err(Error::InitFailed);
        }
        *live = true;
        Ok(Wlc { _private: () })
    }

    /// Reads the three directory properties again and rebuilds every
    /// attribute path (`initWlcProto()` once more).
    ///
    /// # Errors
    /// [`Error::InitFailed`] when a path could not be allocated.
    pub fn reinit(&mut self) -> Result<()> {
        // SAFETY: `&mut self` is the only handle, so no other call runs.
        match unsafe { sys::initWlcProto() } {
            0 => Ok(()),
            _ => Err(Error::InitFailed),
        }
    }

    /// Sends a proprietary request of `frame_type` with `payload` and
    /// returns the answer's payload; `timeout` bounds the wait for the
    /// answer (`None`: no limit).
    ///
    /// # Errors
    /// [`Error::Argument`] for a type above 31, a payload above 125 bytes
    /// or a timeout beyond `i32::MAX` ms; the library's statuses (not
    /// ready: `Io`; a bad answer: `ShortPacket`, `Sequence`, `Crc`; the
    /// transfer: `Timeout`, after which the channel was reset, `Busy`,
    /// `NotSupported`); [`Error::Pad`] for the pad's error frame (see
    /// [`Error`] for the codes that cannot be told apart).
    pub fn send_prop_request(
        &mut self,
        frame_type: u8,
        payload: &[u8],
        timeout: Option<Duration>,
    ) -> Result<Vec<u8>> {
        const FUNCTION: &str = "sendPropRequest";
        check_frame(FUNCTION, frame_type, payload)?;
        let timeout_ms = timeout_ms(FUNCTION, timeout)?;
        answer(FUNCTION, |buffer, length| {
            // SAFETY: `payload` is `payload.len()` readable bytes; `buffer`
            // is `*length` writable bytes; the call keeps no pointer.
            unsafe {
                sys::sendPropRequest(
                    frame_type,
                    payload.as_ptr(),
                    payload.len(),
                    buffer,
                    length,
                    timeout_ms,
                )
            }
        })
    }

    /// Sends a bidirectional request (fixed 30 s waits, no readiness
    /// check) and returns the answer's payload.
    ///
    /// # Errors
    /// As [`Wlc::send_prop_request`].
    pub fn send_bidi_request(&mut self, frame_type: u8, payload: &[u8]) -> Result<Vec<u8>> {
        const FUNCTION: &str = "sendBidiRequest";
        check_frame(FUNCTION, frame_type, payload)?;
        answer(FUNCTION, |buffer, length| {
            // SAFETY: as in send_prop_request.
            unsafe {
                sys::sendBidiRequest(frame_type, payload.as_ptr(), payload.len(), buffer, length)
            }
        })
    }

    /// Carries one authentication `message` to the pad and returns its raw
    /// answer (no frame, CRC or sequence number).
    ///
    /// # Errors
    /// [`Error::Argument`] for a message above 1024 bytes or a timeout
    /// beyond `i32::MAX` ms; the library's statuses: `Io` (not ready, an
    /// attribute failed), `NotFound` (no `authtype`), `Timeout`, `Busy`,
    /// `NotSupported`.
    pub fn send_auth_request(
        &mut self,
        auth_type: AuthType,
        message: &[u8],
        timeout: Option<Duration>,
    ) -> Result<Vec<u8>> {
        const FUNCTION: &str = "sendWpcAuthRequest";
        check_length(
            FUNCTION,
            "message length",
            message.len(),
            crate::BUFFER_SIZE,
            "0..=1024",
        )?;
        let timeout_ms = timeout_ms(FUNCTION, timeout)?;
        answer(FUNCTION, |buffer, length| {
            // SAFETY: as in send_prop_request.
            unsafe {
                sys::sendWpcAuthRequest(
                    auth_type.value(),
                    message.as_ptr(),
                    message.len(),
                    buffer,
                    length,
                    timeout_ms,
                )
            }
        })
    }

    /// Asks the driver to start authentication (`authstart`).
    ///
    /// # Errors
    /// `Busy` when the driver reads back `B`, `Io` for any other answer.
    /// A driver without `authstart` is not an error (the library logs a
    /// warning).
    pub fn set_auth_start(&mut self) -> Result<()> {
        // SAFETY: no arguments; the handle serialises the call.
        check("setAuthStart", unsafe { sys::setAuthStart() })
    }

    /// Reads the charger's serial number.
    ///
    /// # Errors
    /// `Io` when `serial_number` is missing, empty or `(null)`: no charger.
    pub fn is_device_present(&mut self) -> Result<Serial> {
        let (mut kind, mut value) = (0u8, 0u32);
        // SAFETY: both outputs are valid for writes.
        check("isDevicePresent", unsafe {
            sys::isDevicePresent(&mut kind, &mut value)
        })?;
        Ok(Serial { kind, value })
    }

    /// Reads the charger's manufacturer code (`ptmc_id`).
    ///
    /// # Errors
    /// `Io` when it cannot be read or is empty.
    pub fn ptmc(&mut self) -> Result<u32> {
        let mut ptmc = 0u32;
        // SAFETY: the output is valid for writes.
        check("getPTMC", unsafe { sys::getPTMC(&mut ptmc) })?;
        Ok(ptmc)
    }

    /// Writes a Qi ID to `qiid`.
    ///
    /// # Errors
    /// `Io` when `qiid` cannot be opened or the driver refuses the value.
    pub fn set_qi_id(&mut self, id: u16) -> Result<()> {
        // SAFETY: a plain value; the handle serialises the call.
        check("setQiId", unsafe { sys::setQiId(id) })
    }

    /// Reads how the phone lies on the pad.
    ///
    /// An X-Y pair of exactly (-1, -1) reads as no pair: the library uses
    /// -1 for "not read".
    ///
    /// # Errors
    /// `NotFound` when the driver reports `-1`; `Invalid` when `alignment`
    /// cannot be opened or its text is not recognised; `Io` when nothing
    /// can be read.
    pub fn alignment(&mut self) -> Result<Alignment> {
        let (mut state, mut percentage, mut x, mut y) = (0u8, 0i8, 0i32, 0i32);
        // SAFETY: every output is valid for writes.
        let status = unsafe { sys::getWLCAlignment(&mut state, &mut percentage, &mut x, &mut y) };
        check("getWLCAlignment", status)?;
        Ok(Alignment::from_raw(state, percentage, x, y))
    }

    /// Hands a feature value to the driver (`features`); needs a present
    /// charger.
    ///
    /// # Errors
    /// `NotFound` when the driver has no `features`; `Io` when no charger
    /// is present or the driver refuses; `Invalid` when it cannot be opened.
    pub fn set_feature(&mut self, feature: u64, value: u64) -> Result<()> {
        // SAFETY: plain values; the handle serialises the call.
        check("setFeature", unsafe { sys::setFeature(feature, value) })
    }

    /// Looks `feature` up in what `features` reports; 0 when no line holds
    /// it (the library does not tell absent from 0).
    ///
    /// # Errors
    /// `NotFound` when the driver has no `features`; `Invalid` when it
    /// cannot be opened; `Io` when reading fails.
    pub fn feature(&mut self, feature: u64) -> Result<u64> {
        let mut value = 0u64;
        // SAFETY: the output is valid for writes.
        check("getFeature", unsafe {
            sys::getFeature(feature, &mut value)
        })?;
        Ok(value)
    }

    /// Reads one of the charger's capability values.
    ///
    /// # Errors
    /// `NotSupported` when its attribute cannot be opened or read;
    /// `Invalid` when its text holds no number.
    pub fn info(&mut self, id: InfoId) -> Result<i32> {
        let mut value = 0i32;
        // SAFETY: the index is one of the header's; the output is valid
        // for writes.
        check("getWlcInfo", unsafe {
            sys::getWlcInfo(id.raw(), &mut value)
        })?;
        Ok(value)
    }

    /// Reads the fan-level hint (`fan_level`).
    ///
    /// # Errors
    /// `NotFound` when `fan_level` does not exist; `Invalid` when it cannot
    /// be opened or holds no number; `Io` when nothing can be read.
    pub fn fan_level_hint(&mut self) -> Result<i32> {
        let mut level = 0i32;
        // SAFETY: the output is valid for writes.
        check("getFanLevelHint", unsafe {
            sys::getFanLevelHint(&mut level)
        })?;
        Ok(level)
    }

    /// Writes firmware-update parameters to `fwupdate_data` in the short
    /// (eight numbers) or long (twelve) form.
    ///
    /// # Errors
    /// `Io` when `fwupdate_data` cannot be opened or the driver refuses.
    pub fn upload_fw_update_data(&mut self, data: &FwUpdateData, form: FwUpdateForm) -> Result<()> {
        let raw = sys::FwUpdateData::from(*data);
        // SAFETY: `raw` is a valid FwUpdateData that outlives the call.
        check("uploadFwUpdateData", unsafe {
            sys::uploadFwUpdateData(&raw, form.flags())
        })
    }
}

impl Drop for Wlc {
    fn drop(&mut self) {
        let mut live = LIVE.lock().unwrap_or_else(|poisoned| poisoned.into_inner());
        *live = false;
        RELEASED.notify_one();
    }
}

/// Runs a request into a buffer of the library's size and returns the
/// bytes it copied.
fn answer(
    function: &'static str,
    call: impl FnOnce(*mut u8, *mut usize) -> i32,
) -> Result<Vec<u8>> {
    let mut buffer = vec![0u8; crate::BUFFER_SIZE];
    let mut length = buffer.len();
    check(function, call(buffer.as_mut_ptr(), &mut length))?;
    // The library never reports more than the capacity it was given.
    buffer.truncate(length.min(crate::BUFFER_SIZE));
    Ok(buffer)
}

fn check_frame(function: &'static str, frame_type: u8, payload: &[u8]) -> Result<()> {
    if frame_type > 31 {
        return Err(Error::Argument {
            function,
            argument: "type",
            value: u64::from(frame_type),
            limit: "0..=31",
        });
    }
    check_length(
        function,
        "payload length",
        payload.len(),
        crate::MAX_FRAME_PAYLOAD,
        "0..=125",
    )
}

fn check_length(
    function: &'static str,
    argument: &'static str,
    length: usize,
    most: usize,
    limit: &'static str,
) -> Result<()> {
    if length > most {
        return Err(Error::Argument {
            function,
            argument,
            value: length as u64,
            limit,
        });
    }
    Ok(())
}

/// The library's timeout argument: milliseconds, rounded up so that a
/// wait is never shorter than asked; negative for no limit.
fn timeout_ms(function: &'static str, timeout: Option<Duration>) -> Result<i32> {
    let timeout = match timeout {
        None => return Ok(-1),
        Some(timeout) => timeout,
    };
    let ms = (timeout.as_nanos() + 999_999) / 1_000_000;
    i32::try_from(ms).map_err(|_| Error::Argument {
        function,
        argument: "timeout in ms",
        value: u64::try_from(ms).unwrap_or(u64::MAX),
        limit: "0..=2147483647",
    })
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn timeouts_round_up_and_stop_at_the_c_range() {
        let f = "sendPropRequest";
        assert_eq!(timeout_ms(f, None), Ok(-1));
        assert_eq!(timeout_ms(f, Some(Duration::ZERO)), Ok(0));
        assert_eq!(timeout_ms(f, Some(Duration::from_micros(1500))), Ok(2));
        assert_eq!(
            timeout_ms(f, Some(Duration::from_millis(i32::MAX as u64))),
            Ok(i32::MAX)
        );
        let too_long = timeout_ms(f, Some(Duration::from_millis(i32::MAX as u64 + 1)));
        assert!(
            matches!(
                too_long,
                Err(Error::Argument {
                    value: 2_147_483_648,
                    ..
                })
            ),
            "{too_long:?}"
        );
    }
}
