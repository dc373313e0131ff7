// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Owners of what the test bed core hands out: its strings and its trace
//! snapshots, each freed once when dropped, and the conversions of its
//! texts.

use std::ffi::{CStr, CString};
use std::io;
use std::os::raw::c_char;
use std::ptr::NonNull;

use wlcproto_testbed_sys as ffi;

use crate::{Error, Result};

/// A string the core allocated; freed with `wlcsim_tb_string_free`.
pub(crate) struct CoreString(NonNull<c_char>);

impl CoreString {
    /// Takes ownership of `text`, `None` for a null pointer.
    ///
    /// # Safety
    /// `text` is null or a string the core returned for the caller to free,
    /// not freed elsewhere.
    pub(crate) unsafe fn take(text: *mut c_char) -> Option<CoreString> {
        NonNull::new(text).map(CoreString)
    }

    pub(crate) fn as_c_str(&self) -> &CStr {
        // SAFETY: the core returns NUL-terminated strings, alive until freed.
        unsafe { CStr::from_ptr(self.0.as_ptr()) }
    }

    pub(crate) fn to_string_lossy(&self) -> String {
        self.as_c_str().to_string_lossy().into_owned()
    }
}

impl Drop for CoreString {
    fn drop(&mut self) {
        // SAFETY: owned since take(), freed only here.
        unsafe { ffi::wlcsim_tb_string_free(self.0.as_ptr()) }
    }
}

/// One trace snapshot; freed with `wlcsim_tb_trace_free`.
pub(crate) struct Snapshot(NonNull<ffi::wlcsim_tb_trace>);

impl Snapshot {
    /// Takes ownership of `trace`; `None` for a null pointer.
    ///
    /// # Safety
    /// `trace` is null or a snapshot the core returned, not freed elsewhere.
    pub(crate) unsafe fn take(trace: *mut ffi::wlcsim_tb_trace) -> Option<Snapshot> {
        NonNull::new(trace).map(Snapshot)
    }

    /// Its lines, in order; each borrowed from the snapshot.
    pub(crate) fn lines(&self) -> impl Iterator<Item = &ffi::wlcsim_tb_event> + '_ {
        // SAFETY: a live snapshot.
        let count = unsafe { ffi::wlcsim_tb_trace_count(self.0.as_ptr()) };
        (0..count).map_while(move |index| {
            // SAFETY: index below the count; the event lives as long as the
            // snapshot, which the returned reference borrows.
            unsafe { ffi::wlcsim_tb_trace_event(self.0.as_ptr(), index).as_ref() }
        })
    }
}

impl Drop for Snapshot {
    fn drop(&mut self) {
        // SAFETY: owned since take(), freed only here.
        unsafe { ffi::wlcsim_tb_trace_free(self.0.as_ptr()) }
    }
}

/// The text of one of the core's `const char *`; "" for a null pointer.
///
/// # Safety
/// `text` is null or a NUL-terminated string alive for `'a`.
pub(crate) unsafe fn text<'a>(text: *const c_char) -> &'a str {
    if text.is_null() {
        return "";
    }
    // The core writes UTF-8 (trace lines that are not are no events); a
    // text that is not is not one the crate can name either.
    CStr::from_ptr(text).to_str().unwrap_or("")
}

/// The bytes of one of the core's `const char *` (a path); empty for a
/// null pointer.
///
/// # Safety
/// As [`text`].
pub(crate) unsafe fn bytes<'a>(text: *const c_char) -> &'a [u8] {
    if text.is_null() {
        return &[];
    }
    CStr::from_ptr(text).to_bytes()
}

/// `value` as a C string for the core.
///
/// # Errors
/// [`Error::Io`] (`InvalidInput`) when it holds a NUL byte.
pub(crate) fn c_string(what: &str, value: impl Into<Vec<u8>>) -> Result<CString> {
    CString::new(value).map_err(|_| Error::Io {
        what: what.to_owned(),
        error: io::Error::new(io::ErrorKind::InvalidInput, "a NUL byte in the text"),
    })
}
