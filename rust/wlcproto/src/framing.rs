// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The framing helpers: no set-up, no state, callable without a handle.

use wlcproto_sys as sys;

use crate::error::{check, Result};

/// CRC-8 with polynomial 0x07, MSB first, no reflection and no final XOR,
/// carried on from `crc` (frames start from 0xff; from 0x00 this is
/// CRC-8/SMBUS).
///
/// ```
/// assert_eq!(wlcproto::crc8(0x00, b"123456789"), 0xf4);
/// // Carried on over two parts, the same as over the whole.
/// let part = wlcproto::crc8(0xff, b"1234");
/// assert_eq!(wlcproto::crc8(part, b"56789"), wlcproto::crc8(0xff, b"123456789"));
/// ```
pub fn crc8(crc: u8, data: &[u8]) -> u8 {
    // The C length is 32 bits: longer input goes in parts, each carried on.
    data.chunks(u32::MAX as usize).fold(crc, |crc, part| {
        // SAFETY: `part` is `part.len()` readable bytes (at most u32::MAX);
        // crc8() only reads them and keeps no pointer.
        unsafe { sys::crc8(crc, part.as_ptr(), part.len() as u32) }
    })
}

/// The value of the first tag-length-value item with `tag` in `buffer`
/// (tag byte, length byte L, L value bytes, items back to back); borrowed
/// from `buffer`, nothing is copied.
///
/// # Errors
/// [`Status::NotFound`](crate::Status::NotFound) when no item has the tag,
/// [`Status::TlvLength`](crate::Status::TlvLength) when that item runs past
/// the end of `buffer`.
///
/// ```
/// let payload = [0x01, 0x01, 0xaa, 0x02, 0x02, 0xbb, 0xcc];
/// assert_eq!(wlcproto::packet_tlv(&payload, 0x02)?, &[0xbb, 0xcc]);
/// assert_eq!(wlcproto::packet_tlv(&payload, 0x03).unwrap_err().status(),
///            Some(wlcproto::Status::NotFound));
/// # Ok::<(), wlcproto::Error>(())
/// ```
pub fn packet_tlv(buffer: &[u8], tag: u8) -> Result<&[u8]> {
    let mut value: *const u8 = std::ptr::null();
    let mut length: u8 = 0;
    // SAFETY: `buffer` is `buffer.len()` readable bytes; `value` and
    // `length` are valid for writes. The function keeps no pointer.
    let status =
        unsafe { sys::getPacketTlv(buffer.as_ptr(), buffer.len(), tag, &mut value, &mut length) };
    check("getPacketTlv", status)?;
    // SAFETY: on WLC_OK `value` points at `length` bytes inside `buffer`
    // (the function checks that the item ends within it), so the slice
    // borrows from `buffer` for its lifetime.
    Ok(unsafe { std::slice::from_raw_parts(value, usize::from(length)) })
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::Status;

    /// What packet_tlv finds: the value, or the status it fails with.
    type Found = std::result::Result<&'static [u8], Status>;

    #[test]
    fn tlv_items_are_found_or_refused() {
        let cases: &[(&[u8], u8, Found)] = &[
            (&[0x05, 0x00], 0x05, Ok(&[])),
            (&[0x01, 0x01, 0xaa, 0x05, 0x01, 0xbb], 0x05, Ok(&[0xbb])),
            (&[0x05, 0x01, 0xaa, 0x05, 0x01, 0xbb], 0x05, Ok(&[0xaa])),
            (&[], 0x05, Err(Status::NotFound)),
            (&[0x05, 0x03, 0xaa], 0x05, Err(Status::TlvLength)),
            (&[0x05], 0x05, Err(Status::TlvLength)),
        ];
        for (buffer, tag, expected) in cases {
            let found = packet_tlv(buffer, *tag).map_err(|e| e.status().unwrap());
            assert_eq!(&found, expected, "tag {tag:#x} in {buffer:02x?}");
        }
    }

    #[test]
    fn the_value_borrows_from_the_buffer() {
        let buffer = [0x07, 0x02, 0x11, 0x22];
        let value = packet_tlv(&buffer, 0x07).unwrap();
        assert_eq!(value.as_ptr(), buffer[2..].as_ptr());
    }

    #[test]
    fn crc_of_an_empty_slice_is_the_start_value() {
        assert_eq!(crc8(0x5a, &[]), 0x5a);
    }
}
