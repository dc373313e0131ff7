// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Requests through the simulator: answers, pad errors, timeouts and
//! refusals as the safe API reports them.

use std::time::{Duration, Instant};

use wlcproto::{AuthType, Error, Status, Wlc};
use wlcproto_testbed::{Fault, Simulator};

const SECOND: Option<Duration> = Some(Duration::from_secs(1));

/// The handle first, then the simulator (which exports its directories),
/// then the library's set-up reads them.
fn setup() -> Option<(Wlc, Simulator)> {
    let mut wlc = Wlc::init_blocking().expect("library handle");
    let sim = Simulator::start_or_skip()?;
    wlc.reinit().expect("set-up");
    Some((wlc, sim))
}

macro_rules! setup_or_skip {
    () => {
        match setup() {
            Some(both) => both,
            None => return,
        }
    };
}

#[test]
fn a_prop_request_gets_the_pad_answer() {
    let (mut wlc, sim) = setup_or_skip!();
    sim.reply(5, &[0xaa, 0xbb]).unwrap();
    assert_eq!(
        wlc.send_prop_request(5, &[0x01, 0x02], SECOND),
        Ok(vec![0xaa, 0xbb])
    );
    // Without a reply of its own, type 6 is echoed; an empty payload too.
    assert_eq!(wlc.send_prop_request(6, &[0x07], SECOND), Ok(vec![0x07]));
    assert_eq!(wlc.send_bidi_request(6, &[]), Ok(vec![]));
    assert_eq!(sim.events("tx", None).unwrap().len(), 3);
}

#[test]
fn scripted_replies_come_in_order_and_the_last_repeats() {
    let (mut wlc, sim) = setup_or_skip!();
    sim.replies(8, &[&[0x01], &[0x02, 0x03]]).unwrap();
    let answers: Vec<_> = (0..3)
        .map(|_| wlc.send_prop_request(8, &[0x00], SECOND).unwrap())
        .collect();
    assert_eq!(answers, [vec![0x01], vec![0x02, 0x03], vec![0x02, 0x03]]);
}

#[test]
fn a_slow_pad_is_waited_for_within_the_timeout_only() {
    let (mut wlc, sim) = setup_or_skip!();
    sim.delay_rxdone(Duration::from_millis(300)).unwrap();
    let started = Instant::now();
    assert_eq!(wlc.send_prop_request(5, &[0x01], SECOND), Ok(vec![0x01]));
    assert!(
        started.elapsed() >= Duration::from_millis(300),
        "answered after {:?}",
        started.elapsed()
    );
    let result = wlc.send_prop_request(5, &[0x01], Some(Duration::from_millis(100)));
    assert_eq!(result.unwrap_err().status(), Some(Status::Timeout));
}

#[test]
fn the_largest_answer_arrives_whole() {
    let (mut wlc, sim) = setup_or_skip!();
    let payload: Vec<u8> = (0..125).collect();
    assert_eq!(wlc.send_prop_request(3, &payload, SECOND), Ok(payload));
    drop(sim);
}

#[test]
fn an_auth_exchange_carries_raw_messages_both_ways() {
    let (mut wlc, sim) = setup_or_skip!();
    sim.auth_replies(&[&[0x10, 0x11], &[0x20]]).unwrap();
    wlc.set_auth_start().unwrap();
    assert_eq!(
        wlc.send_auth_request(AuthType::Type25, &[0xa0, 0xa1], SECOND),
        Ok(vec![0x10, 0x11])
    );
    assert_eq!(
        wlc.send_auth_request(AuthType::Type27, &[0xb0], SECOND),
        Ok(vec![0x20])
    );
    assert_eq!(sim.state().unwrap().counter("auth_messages"), 2);
    // The messages go out as they are: no frame, no CRC.
    assert_eq!(
        sim.writes("txdata").unwrap(),
        [vec![0xa0, 0xa1], vec![0xb0]]
    );
}

#[test]
fn a_busy_authstart_is_busy() {
    let (mut wlc, sim) = setup_or_skip!();
    sim.fault(Fault::AuthstartBusy).unwrap();
    assert_eq!(
        wlc.set_auth_start(),
        Err(Error::Status {
            function: "setAuthStart",
            status: Status::Busy
        })
    );
}

#[test]
fn a_timeout_resets_the_channel_and_the_next_request_succeeds() {
    let (mut wlc, sim) = setup_or_skip!();
    sim.fault_once("rxdone_never").unwrap();
    let started = Instant::now();
    let result = wlc.send_prop_request(5, &[0x01], Some(Duration::from_millis(200)));
    assert_eq!(
        result,
        Err(Error::Status {
            function: "sendPropRequest",
            status: Status::Timeout
        })
    );
    assert!(
        started.elapsed() >= Duration::from_millis(200),
        "waited {:?}",
        started.elapsed()
    );
    assert_eq!(sim.state().unwrap().counter("ccresets"), 1);
    assert_eq!(wlc.send_prop_request(5, &[0x02], SECOND), Ok(vec![0x02]));
}

#[test]
fn error_frames_carry_the_pad_code() {
    let (mut wlc, sim) = setup_or_skip!();
    // 0x42 is no status of the library: surely the pad's.
    sim.error_frame(0x42).unwrap();
    let error = wlc.send_prop_request(5, &[0x01], SECOND).unwrap_err();
    assert_eq!(
        error,
        Error::Pad {
            function: "sendPropRequest",
            code: 0x42
        }
    );
    assert_eq!(error.to_string(), "sendPropRequest: pad error 0x42");
    // 5 is also WLC_ERR_IO: reported as that, flagged as maybe the pad's.
    sim.error_frame(5).unwrap();
    let error = wlc.send_bidi_request(5, &[0x01]).unwrap_err();
    assert_eq!(
        (error.status(), error.may_be_pad_code()),
        (Some(Status::Io), Some(5))
    );
}

#[test]
fn refused_sends_are_typed() {
    let (mut wlc, sim) = setup_or_skip!();
    let cases = [
        ("EBUSY", Status::Busy),
        ("EOPNOTSUPP", Status::NotSupported),
        ("EIO", Status::Io),
    ];
    for (errno, status) in cases {
        sim.fault_once(&format!("refuse txlen {errno}")).unwrap();
        let result = wlc.send_prop_request(5, &[0x01], SECOND);
        assert_eq!(
            result,
            Err(Error::Status {
                function: "sendPropRequest",
                status
            }),
            "txlen {errno}"
        );
    }
    sim.fault(Fault::WpcNotReady).unwrap();
    assert_eq!(
        wlc.send_prop_request(5, &[0x01], SECOND)
            .unwrap_err()
            .status(),
        Some(Status::Io)
    );
    assert!(
        sim.events("tx", None).unwrap().is_empty(),
        "nothing reached the pad"
    );
}

#[test]
fn bad_answers_are_typed() {
    let (mut wlc, sim) = setup_or_skip!();
    let cases = [
        (Fault::BadCrc, Status::Crc),
        (Fault::WrongSeq, Status::Sequence),
    ];
    for (fault, status) in cases {
        sim.fault_once(fault.name()).unwrap();
        assert_eq!(
            wlc.send_prop_request(5, &[0x01], SECOND)
                .unwrap_err()
                .status(),
            Some(status),
            "{fault:?}"
        );
    }
}
