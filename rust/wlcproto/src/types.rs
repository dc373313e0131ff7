// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Values that the status calls return and the controls take.

use wlcproto_sys as sys;

/// The charger's serial number, as `is_device_present` reads it.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Serial {
    /// Bits 24..31 of the serial; 7 when they are 0.
    pub kind: u8,
    /// The low 32 bits of the serial.
    pub value: u32,
}

/// How the phone lies on the pad, as the driver's `alignment` text says.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Alignment {
    /// The driver shows `...`.
    Dots,
    /// The driver shows `M2C`.
    M2c,
    /// Aligned: `OK`, a percentage or an X-Y pair, with what the text held.
    Ok {
        /// The alignment percentage, when the text gave one.
        percentage: Option<i8>,
        /// The X-Y offset, when the text gave one.
        offset: Option<(i32, i32)>,
    },
    /// Any other text.
    None,
}

// The states as getWLCAlignment() writes them (uint8_t).
const STATE_DOTS: u8 = sys::ALIGNMENT_STATE_DOTS as u8;
const STATE_M2C: u8 = sys::ALIGNMENT_STATE_M2C as u8;
const STATE_OK: u8 = sys::ALIGNMENT_STATE_OK as u8;

impl Alignment {
    pub(crate) fn from_raw(state: u8, percentage: i8, x: i32, y: i32) -> Alignment {
        match state {
            STATE_DOTS => Alignment::Dots,
            STATE_M2C => Alignment::M2c,
            STATE_OK => Alignment::Ok {
                // -1 is the library's "not read" for every output.
                percentage: if percentage == -1 {
                    None
                } else {
                    Some(percentage)
                },
                offset: if x == -1 && y == -1 {
                    None
                } else {
                    Some((x, y))
                },
            },
            _ => Alignment::None,
        }
    }
}

/// One of the charger's five capability values (`Wlc::info`).
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub enum InfoId {
    /// `WLC_INFO_QISPEC`: the Qi version the pad reports (`qispec`).
    QiSpec,
    /// `WLC_INFO_COMPATIBILITY`: `compatibility`.
    Compatibility,
    /// `WLC_INFO_MAXPOWER`: the pad's maximum power (`maxpower`).
    MaxPower,
    /// `WLC_INFO_NEGOPOWER`: the negotiated power (`negopower`).
    NegotiatedPower,
    /// `WLC_INFO_TXLIMITREASON`: why the pad limits its power (`txlimitreason`).
    TxLimitReason,
}

impl InfoId {
    /// Every id, in the order of their values.
    pub const ALL: [InfoId; 5] = [
        InfoId::QiSpec,
        InfoId::Compatibility,
        InfoId::MaxPower,
        InfoId::NegotiatedPower,
        InfoId::TxLimitReason,
    ];

    /// The header's value (`WLC_INFO_*`).
    pub fn raw(self) -> sys::WlcInfoId {
        match self {
            InfoId::QiSpec => sys::WLC_INFO_QISPEC,
            InfoId::Compatibility => sys::WLC_INFO_COMPATIBILITY,
            InfoId::MaxPower => sys::WLC_INFO_MAXPOWER,
            InfoId::NegotiatedPower => sys::WLC_INFO_NEGOPOWER,
            InfoId::TxLimitReason => sys::WLC_INFO_TXLIMITREASON,
        }
    }
}

/// The types of authentication message that `send_auth_request` carries.
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub enum AuthType {
    /// Request type 25.
    Type25,
    /// Request type 26.
    Type26,
    /// Request type 27.
    Type27,
}

impl AuthType {
    /// The type for `value`, 25 to 27.
    pub fn from_value(value: i32) -> Option<AuthType> {
        match value {
            25 => Some(AuthType::Type25),
            26 => Some(AuthType::Type26),
            27 => Some(AuthType::Type27),
            _ => None,
        }
    }

    /// The value the library takes.
    pub fn value(self) -> i32 {
        match self {
            AuthType::Type25 => 25,
            AuthType::Type26 => 26,
            AuthType::Type27 => 27,
        }
    }
}

/// Firmware-update parameters for `upload_fw_update_data`: six byte values
/// and six word values (the header's `FwUpdateData`).
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq)]
pub struct FwUpdateData {
    /// Byte values 1 to 6, written 0 to 255.
    pub bytes: [u8; 6],
    /// Word values 1 to 6, written as signed decimal.
    pub words: [i32; 6],
}

impl From<FwUpdateData> for sys::FwUpdateData {
    fn from(data: FwUpdateData) -> sys::FwUpdateData {
        sys::FwUpdateData {
            bytes: data.bytes,
            words: data.words,
        }
    }
}

/// Which numbers `upload_fw_update_data` writes.
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub enum FwUpdateForm {
    /// The six byte values and word values 1 and 2.
    Short,
    /// All twelve values (`WLC_FWUPDATE_LONG`).
    Long,
}

impl FwUpdateForm {
    pub(crate) fn flags(self) -> u32 {
        match self {
            FwUpdateForm::Short => 0,
            FwUpdateForm::Long => sys::WLC_FWUPDATE_LONG,
        }
    }
}
