// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! The safe layer against a driver made of temporary attribute files: what
//! each call reads or writes, and how its results arrive as typed values.

use std::fs;
use std::path::PathBuf;
use std::time::Duration;

use wlcproto::{
    Alignment, AuthType, Error, FwUpdateData, FwUpdateForm, InfoId, Serial, Status, Wlc,
};

/// A driver directory tree in a temporary directory, with the library
/// pointed at it. Holds the only handle, so tests in parallel threads take
/// turns.
struct Driver {
    wlc: Wlc,
    dir: tempfile::TempDir,
}

impl Driver {
    fn new() -> Driver {
        Driver::with_files(&[])
    }

    /// `files` are written before the library is set up (set-up decides
    /// where fan_level is read).
    fn with_files(files: &[(&str, &str)]) -> Driver {
        let wlc = Wlc::init_blocking().expect("library handle");
        let dir = tempfile::tempdir().unwrap();
        for sub in ["dev", "psp", "batt"] {
            fs::create_dir(dir.path().join(sub)).unwrap();
        }
        let driver_dirs = [
            ("VENDOR_VELTRA_WLC_DEV_DIR", "dev"),
            ("VENDOR_VELTRA_WLC_PSP_DIR", "psp"),
            ("VENDOR_VELTRA_BATT_PSP_DIR", "batt"),
        ];
        // Set while this thread holds the handle: no other test's set-up
        // reads the environment meanwhile.
        for (name, sub) in driver_dirs {
            std::env::set_var(name, dir.path().join(sub));
        }
        let mut driver = Driver { wlc, dir };
        for (attr, text) in files {
            driver.write(attr, text);
        }
        driver.wlc.reinit().unwrap();
        driver
    }

    /// serial_number lives in the power-supply directory, `batt/NAME` in
    /// the battery's, everything else in the device directory.
    fn path(&self, attr: &str) -> PathBuf {
        match attr {
            "serial_number" => self.dir.path().join("psp").join(attr),
            _ if attr.starts_with("batt/") => self.dir.path().join(attr),
            _ => self.dir.path().join("dev").join(attr),
        }
    }

    fn write(&self, attr: &str, text: &str) {
        fs::write(self.path(attr), text).unwrap();
    }

    fn read(&self, attr: &str) -> String {
        fs::read_to_string(self.path(attr)).unwrap()
    }
}

#[test]
fn serial_numbers_arrive_as_kind_and_value() {
    let cases = [
        (
            "12345678\n",
            Serial {
                kind: 0x12,
                value: 0x1234_5678,
            },
        ),
        (
            "123456789abc\n",
            Serial {
                kind: 0x56,
                value: 0x5678_9abc,
            },
        ),
        ("\n", Serial { kind: 7, value: 0 }),
    ];
    let mut driver = Driver::new();
    for (text, serial) in cases {
        driver.write("serial_number", text);
        assert_eq!(driver.wlc.is_device_present(), Ok(serial), "{text:?}");
    }
    driver.write("serial_number", "(null)\n");
    assert_eq!(
        driver.wlc.is_device_present(),
        Err(Error::Status {
            function: "isDevicePresent",
            status: Status::Io
        })
    );
}

#[test]
fn alignment_texts_arrive_as_variants() {
    let cases: &[(&str, Result<Alignment, Status>)] = &[
        ("...\n", Ok(Alignment::Dots)),
        ("M2C\n", Ok(Alignment::M2c)),
        (
            "OK\n",
            Ok(Alignment::Ok {
                percentage: None,
                offset: None,
            }),
        ),
        (
            "75\n",
            Ok(Alignment::Ok {
                percentage: Some(75),
                offset: None,
            }),
        ),
        (
            "(-3,4)\n",
            Ok(Alignment::Ok {
                percentage: None,
                offset: Some((-3, 4)),
            }),
        ),
        ("-1\n", Err(Status::NotFound)),
        ("none\n", Err(Status::Invalid)),
    ];
    let mut driver = Driver::new();
    for (text, expected) in cases {
        driver.write("alignment", text);
        let reading = driver
            .wlc
            .alignment()
            .map_err(|e| e.status().expect("a status"));
        assert_eq!(&reading, expected, "{text:?}");
    }
}

#[test]
fn each_info_id_reads_its_own_attribute() {
    let attrs = [
        "qispec",
        "compatibility",
        "maxpower",
        "negopower",
        "txlimitreason",
    ];
    let mut driver = Driver::new();
    for (value, attr) in attrs.iter().enumerate() {
        driver.write(attr, &format!("{}\n", 100 + value));
    }
    let values: Vec<i32> = InfoId::ALL
        .iter()
        .map(|&id| driver.wlc.info(id).unwrap())
        .collect();
    assert_eq!(values, [100, 101, 102, 103, 104]);
    fs::remove_file(driver.path("maxpower")).unwrap();
    assert_eq!(
        driver.wlc.info(InfoId::MaxPower).unwrap_err().status(),
        Some(Status::NotSupported)
    );
}

#[test]
fn status_values_arrive_as_numbers() {
    let mut driver = Driver::with_files(&[("batt/fan_level", "3\n")]);
    driver.write("ptmc_id", "1a2b\n");
    driver.write("features", "10:1\n11:ff\n");
    assert_eq!(driver.wlc.ptmc(), Ok(0x1a2b));
    assert_eq!(
        driver.wlc.fan_level_hint(),
        Ok(3),
        "fan_level from the battery directory"
    );
    assert_eq!(
        (driver.wlc.feature(0x11), driver.wlc.feature(0x12)),
        (Ok(0xff), Ok(0))
    );
}

#[test]
fn controls_write_what_the_driver_reads() {
    let mut driver = Driver::with_files(&[
        ("serial_number", "1\n"),
        ("qiid", ""),
        ("features", ""),
        ("fwupdate_data", ""),
    ]);
    driver.wlc.set_qi_id(4660).unwrap();
    assert_eq!(driver.read("qiid"), "4660");
    driver.wlc.set_feature(0x11, 0x2).unwrap();
    assert_eq!(driver.read("features"), "11:2");
    let data = FwUpdateData {
        bytes: [1, 2, 3, 4, 5, 6],
        words: [100, -2, 7, 8, 9, 10],
    };
    for (form, text) in [
        (FwUpdateForm::Short, "1 2 3 4 5 6 100 -2"),
        (FwUpdateForm::Long, "1 2 3 4 5 6 100 -2 7 8 9 10"),
    ] {
        driver.wlc.upload_fw_update_data(&data, form).unwrap();
        assert_eq!(driver.read("fwupdate_data"), text, "{form:?}");
    }
}

#[test]
fn failures_name_the_call_and_the_status() {
    let mut driver = Driver::new();
    let cases = [
        (driver.wlc.ptmc().unwrap_err(), "getPTMC: WLC_ERR_IO (5)"),
        (
            driver.wlc.fan_level_hint().unwrap_err(),
            "getFanLevelHint: WLC_ERR_NOT_FOUND (6)",
        ),
        (
            driver.wlc.feature(0x10).unwrap_err(),
            "getFeature: WLC_ERR_NOT_FOUND (6)",
        ),
    ];
    for (error, text) in cases {
        assert_eq!(error.to_string(), text);
    }
}

#[test]
fn out_of_range_arguments_are_refused_before_the_call() {
    let mut driver = Driver::new();
    let second = Some(Duration::from_secs(1));
    let long = vec![0u8; 2000];
    let wlc = &mut driver.wlc;
    let cases = [
        (
            wlc.send_prop_request(32, &[], second),
            ("sendPropRequest", "type", 32, "0..=31"),
        ),
        (
            wlc.send_prop_request(5, &long[..126], second),
            ("sendPropRequest", "payload length", 126, "0..=125"),
        ),
        (
            wlc.send_bidi_request(255, &[]),
            ("sendBidiRequest", "type", 255, "0..=31"),
        ),
        (
            wlc.send_auth_request(AuthType::Type25, &long[..1025], second),
            ("sendWpcAuthRequest", "message length", 1025, "0..=1024"),
        ),
    ];
    for (result, (function, argument, value, limit)) in cases {
        assert_eq!(
            result,
            Err(Error::Argument {
                function,
                argument,
                value,
                limit
            })
        );
    }
    // Nothing reached the driver: a call would have failed on the missing
    // attributes or left a request in txdata.
    assert!(!driver.path("txdata").exists());
}

#[test]
fn the_largest_arguments_reach_the_library() {
    let mut driver = Driver::new();
    // Within the limits the library is called, and fails on the missing
    // driver attributes instead.
    let payload = [0u8; 125];
    let failure = driver
        .wlc
        .send_prop_request(31, &payload, Some(Duration::ZERO))
        .unwrap_err();
    assert_eq!(failure.status(), Some(Status::Io), "{failure}");
    let message = [0u8; 1024];
    let failure = driver
        .wlc
        .send_auth_request(AuthType::Type27, &message, Some(Duration::ZERO))
        .unwrap_err();
    assert!(!matches!(failure, Error::Argument { .. }), "{failure}");
}

#[test]
fn one_handle_at_a_time() {
    let driver = Driver::new();
    assert_eq!(Wlc::init().unwrap_err(), Error::InUse);
    drop(driver);
    // Released: the next one (here or in another test) gets it.
    let _next = Wlc::init_blocking().expect("handle after release");
}
