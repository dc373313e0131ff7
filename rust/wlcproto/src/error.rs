// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Status codes and the error every call returns.

use std::fmt;

use wlcproto_sys as sys;

/// A status code of the library other than `WLC_OK`, by its header name.
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Status {
    /// `WLC_ERR_SHORT_PACKET`: answer frame of 2 bytes or fewer.
    ShortPacket,
    /// `WLC_ERR_CRC`: answer frame CRC mismatch.
    Crc,
    /// `WLC_ERR_INVALID`: bad argument, attribute text or length.
    Invalid,
    /// `WLC_ERR_IO`: an attribute cannot be opened, read or written.
    Io,
    /// `WLC_ERR_NOT_FOUND`: optional attribute or TLV tag absent.
    NotFound,
    /// `WLC_ERR_TIMEOUT`: a done flag did not rise; the library asked the
    /// driver for a channel reset.
    Timeout,
    /// `WLC_ERR_SEQUENCE`: the answer carries another sequence number.
    Sequence,
    /// `WLC_ERR_TLV_LENGTH`: a TLV item runs past the end of its buffer.
    TlvLength,
    /// `WLC_ERR_BUSY`: driver busy (txlen EBUSY, authstart `B`).
    Busy,
    /// `WLC_ERR_NOT_SUPPORTED`: txlen EOPNOTSUPP, or an info value unavailable.
    NotSupported,
}

impl Status {
    /// Every status, in the order of their codes.
    pub const ALL: [Status; 10] = [
        Status::ShortPacket,
        Status::Crc,
        Status::Invalid,
        Status::Io,
        Status::NotFound,
        Status::Timeout,
        Status::Sequence,
        Status::TlvLength,
        Status::Busy,
        Status::NotSupported,
    ];

    /// The status with code `code`; `None` for `WLC_OK` and for codes the
    /// library does not define.
    ///
    /// ```
    /// use wlcproto::Status;
    /// assert_eq!(Status::from_code(9), Some(Status::Timeout));
    /// assert_eq!(Status::from_code(4), None);
    /// ```
    pub fn from_code(code: i32) -> Option<Status> {
        Status::ALL
            .iter()
            .copied()
            .find(|status| status.code() == code)
    }

    /// The code as the library returns it (the header's macros come out
    /// of bindgen as u32; the functions return int32_t).
    pub fn code(self) -> i32 {
        match self {
            Status::ShortPacket => sys::WLC_ERR_SHORT_PACKET as i32,
            Status::Crc => sys::WLC_ERR_CRC as i32,
            Status::Invalid => sys::WLC_ERR_INVALID as i32,
            Status::Io => sys::WLC_ERR_IO as i32,
            Status::NotFound => sys::WLC_ERR_NOT_FOUND as i32,
            Status::Timeout => sys::WLC_ERR_TIMEOUT as i32,
            Status::Sequence => sys::WLC_ERR_SEQUENCE as i32,
            Status::TlvLength => sys::WLC_ERR_TLV_LENGTH as i32,
            Status::Busy => sys::WLC_ERR_BUSY as i32,
            Status::NotSupported => sys::WLC_ERR_NOT_SUPPORTED as i32,
        }
    }

    /// The name as the header spells it (`"WLC_ERR_TIMEOUT"`).
    pub fn name(self) -> &'static str {
        match self {
            Status::ShortPacket => "WLC_ERR_SHORT_PACKET",
            Status::Crc => "WLC_ERR_CRC",
            Status::Invalid => "WLC_ERR_INVALID",
            Status::Io => "WLC_ERR_IO",
            Status::NotFound => "WLC_ERR_NOT_FOUND",
            Status::Timeout => "WLC_ERR_TIMEOUT",
            Status::Sequence => "WLC_ERR_SEQUENCE",
            Status::TlvLength => "WLC_ERR_TLV_LENGTH",
            Status::Busy => "WLC_ERR_BUSY",
            Status::NotSupported => "WLC_ERR_NOT_SUPPORTED",
        }
    }
}

impl fmt::Display for Status {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.name())
    }
}

/// Why a call failed.
///
/// A framed request (`send_prop_request`, `send_bidi_request`) that the pad
/// answers with an error frame returns the pad's error code where the
/// library returns its status codes, and the two ranges overlap. A code
/// that is no status of the library is surely the pad's: it comes as
/// [`Error::Pad`]. A pad code equal to a status code (1, 2, 3, 5, 6, 9 to
/// 13) cannot be told from that status, by the library or by this crate,
/// and comes as [`Error::Status`]; [`Error::may_be_pad_code`] names such
/// cases.
#[derive(Debug, Clone, PartialEq, Eq, thiserror::Error)]
#[non_exhaustive]
pub enum Error {
    /// The library returned one of its status codes.
    #[error("{function}: {status} ({code})", code = .status.code())]
    Status {
        /// The C function that returned it.
        function: &'static str,
        /// What it returned.
        status: Status,
    },
    /// An error frame from the pad carried this code, which is none of the
    /// library's status codes.
    #[error("{function}: pad error 0x{code:02x}")]
    Pad {
        /// The C function that returned it.
        function: &'static str,
        /// The pad's error code.
        code: i32,
    },
    /// A call that never returns pad codes returned a code the library
    /// does not define (a library newer than this crate).
    #[error("{function}: unknown status {code}")]
    Unknown {
        /// The C function that returned it.
        function: &'static str,
        /// What it returned.
        code: i32,
    },
    /// An argument is out of range; checked before the library is called.
    #[error("{function}: {argument} is {value}, outside {limit}")]
    Argument {
        /// The C function that was not called.
        function: &'static str,
        /// The argument's name.
        argument: &'static str,
        /// Its value.
        value: u64,
        /// The allowed range, as text (`"0..=31"`).
        limit: &'static str,
    },
    /// `initWlcProto()` could not allocate a path (the paths built before
    /// it are kept; the library logs which).
    #[error("initWlcProto: a path could not be allocated")]
    InitFailed,
    /// Another [`Wlc`](crate::Wlc) handle is alive in this process.
    #[error("the library is already in use by another Wlc handle")]
    InUse,
}

impl Error {
    /// The library's status, when the call returned one.
    pub fn status(&self) -> Option<Status> {
        match self {
            Error::Status { status, .. } => Some(*status),
            _ => None,
        }
    }

    /// The code the pad's error frame may have carried: always for
    /// [`Error::Pad`], and for [`Error::Status`] from a framed request,
    /// whose code a pad may have sent as well (see [`Error`]).
    pub fn may_be_pad_code(&self) -> Option<i32> {
        match self {
            Error::Pad { code, .. } => Some(*code),
            Error::Status { function, status } if FRAMED.contains(function) => Some(status.code()),
            _ => None,
        }
    }
}

/// The calls whose results include the pad's error codes.
const FRAMED: [&str; 2] = ["sendPropRequest", "sendBidiRequest"];

/// `Result` with this crate's [`Error`].
pub type Result<T> = std::result::Result<T, Error>;

/// Turns a status of `function` into a result.
pub(crate) fn check(function: &'static str, code: i32) -> Result<()> {
    if code == sys::WLC_OK as i32 {
        return Ok(());
    }
    match Status::from_code(code) {
        Some(status) => Err(Error::Status { function, status }),
        None if FRAMED.contains(&function) => Err(Error::Pad { function, code }),
        None => Err(Error::Unknown { function, code }),
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn codes_split_into_status_pad_and_unknown() {
        let cases: &[(&str, i32, Result<()>)] = &[
            ("getPTMC", 0, Ok(())),
            (
                "getPTMC",
                5,
                Err(Error::Status {
                    function: "getPTMC",
                    status: Status::Io,
                }),
            ),
            (
                "getPTMC",
                4,
                Err(Error::Unknown {
                    function: "getPTMC",
                    code: 4,
                }),
            ),
            (
                "sendPropRequest",
                4,
                Err(Error::Pad {
                    function: "sendPropRequest",
                    code: 4,
                }),
            ),
            (
                "sendBidiRequest",
                0xee,
                Err(Error::Pad {
                    function: "sendBidiRequest",
                    code: 0xee,
                }),
            ),
            (
                "sendPropRequest",
                9,
                Err(Error::Status {
                    function: "sendPropRequest",
                    status: Status::Timeout,
                }),
            ),
        ];
        for (function, code, expected) in cases {
            assert_eq!(
                &check(function, *code),
                expected,
                "{function} returning {code}"
            );
        }
    }

    #[test]
    fn pad_code_is_named_where_it_may_hide() {
        let framed = check("sendPropRequest", 12).unwrap_err();
        assert_eq!(framed.may_be_pad_code(), Some(12));
        assert_eq!(framed.status(), Some(Status::Busy));
        assert_eq!(
            check("sendPropRequest", 0x42)
                .unwrap_err()
                .may_be_pad_code(),
            Some(0x42)
        );
        assert_eq!(
            check("sendWpcAuthRequest", 12)
                .unwrap_err()
                .may_be_pad_code(),
            None
        );
    }

    #[test]
    fn messages_name_the_call_and_the_status() {
        let cases = [
            (check("getPTMC", 5).unwrap_err(), "getPTMC: WLC_ERR_IO (5)"),
            (
                check("sendPropRequest", 0x42).unwrap_err(),
                "sendPropRequest: pad error 0x42",
            ),
            (
                Error::Argument {
                    function: "sendPropRequest",
                    argument: "type",
                    value: 32,
                    limit: "0..=31",
                },
                "sendPropRequest: type is 32, outside 0..=31",
            ),
        ];
        for (error, text) in cases {
            assert_eq!(error.to_string(), text);
        }
    }
}
