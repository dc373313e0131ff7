# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""The reference driver wlc_ref on a running kernel: the attribute rules, the
pad model, the debugfs controls and the quirks, through real sysfs.

Runs as root on a kernel with the module loaded (scripts/run-kernel.sh runs
it in a guest); without the module every test skips, saying so:

    /usr/bin/python3 -m pytest driver/tests
"""

import errno
import os
import select
import threading
from pathlib import Path
from typing import Dict, Iterator, List, Optional, Tuple, Union

import pytest

DEV = Path("/sys/class/power_supply/wireless/device")
PSY = Path("/sys/class/power_supply/wireless")
DEBUGFS = Path("/sys/kernel/debug")
CTL = DEBUGFS / "wlc_ref"
DRIVER = Path("/sys/bus/platform/drivers/wlc_ref")
EVENT = select.POLLPRI | select.POLLERR

QUIRKS = ["missing-rxlen", "flag-text", "poll-always", "no-notify", "serial-no-line-end", "rxlen-hex",
          "rxlen-overstated", "stale-rxdone", "ccreset-needs-newline", "txlen-needs-newline", "no-ebusy",
          "slow-answer", "spurious-wakes", "slow-reset", "reset-keeps-rxdone", "reset-keeps-send"]
FAULT_DEFAULTS = {"txdone_never": "N", "rxdone_never": "N", "error_frame": "-1", "bad_crc": "N",
                  "wrong_seq": "N", "wrong_type": "N", "bad_length": "N", "trailing_bytes": "0",
                  "rxlen_excess": "0", "rxlen_nodigits": "N", "wpc_not_ready": "N", "authstart_busy": "N",
                  "refuse_txlen": "0"}


def crc8(data: bytes) -> int:
    crc = 0xFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def frame(ftype: int, seq: int, payload: bytes) -> bytes:
    head = bytes([ftype | seq << 5, len(payload)]) + payload
    return head + bytes([crc8(head)])


REQUEST = frame(5, 2, b"\x01\x02\x03")


def store(path: Union[Path, str], data: bytes) -> int:
    """One write(2) of data; 0 or the errno it failed with."""
    fd = os.open(path, os.O_WRONLY)
    try:
        os.write(fd, data)
        return 0
    except OSError as error:
        return error.errno
    finally:
        os.close(fd)


def show(path: Union[Path, str]) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def ctl(name: str, text: str) -> None:
    assert store(CTL / name, text.encode()) == 0, f"debugfs {name} refused {text!r}"


def state() -> Dict[str, str]:
    pairs = (line.split() for line in show(CTL / "state").decode().splitlines())
    return {key: value for key, value in pairs}


def rebind() -> None:
    assert store(DRIVER / "unbind", b"wlc_ref") == 0
    assert store(DRIVER / "bind", b"wlc_ref") == 0


def wait_flag(name: str, timeout_ms: int = 3000) -> bool:
    """Waits on the flag with poll(2) until it reads '1'; False at the time-out."""
    fd = os.open(DEV / name, os.O_RDONLY)
    try:
        poller = select.poll()
        poller.register(fd, EVENT)
        for _ in range(100):
            if os.pread(fd, 8, 0)[:1] == b"1":
                return True
            if not poller.poll(timeout_ms):
                return False
        return False
    finally:
        os.close(fd)


def send(data: bytes = REQUEST, length: Optional[int] = None) -> int:
    assert store(DEV / "txdata", data) == 0
    return store(DEV / "txlen", b"%x" % (len(data) if length is None else length))


def exchange(data: bytes = REQUEST) -> Tuple[bytes, bytes]:
    assert send(data) == 0
    assert wait_flag("txdone") and wait_flag("rxdone")
    return show(DEV / "rxlen"), show(DEV / "rxdata")


def quiet_for(name: str, ms: int) -> bool:
    """True when the flag, read once, reports no event to poll within ms."""
    fd = os.open(DEV / name, os.O_RDONLY)
    try:
        os.read(fd, 8)
        poller = select.poll()
        poller.register(fd, EVENT)
        return not poller.poll(ms)
    finally:
        os.close(fd)


@pytest.fixture(autouse=True)
def fresh_driver() -> Iterator[None]:
    if not (DEV / "txlen").exists():
        pytest.skip(f"wlc_ref is not loaded ({DEV / 'txlen'} is missing)")
    if not CTL.exists():
        os.system(f"mount -t debugfs none {DEBUGFS} 2>/dev/null")
    assert CTL.exists(), "wlc_ref is loaded but its debugfs controls are missing"
    ctl("clear", "1")
    ctl("txdone_ms", "5")
    ctl("rxdone_ms", "10")
    for quirk in QUIRKS:
        ctl(f"quirks/{quirk}", "0")
    rebind()
    yield
    ctl("clear", "1")
    for quirk in QUIRKS:
        ctl(f"quirks/{quirk}", "0")


MODES = {"txdata": 0o200, "txlen": 0o200, "txdone": 0o444, "rxdone": 0o444, "rxlen": 0o444,
         "rxdata": 0o444, "ccreset": 0o200, "stream": 0o200, "authtype": 0o200, "wpc_ready": 0o444,
         "authstart": 0o644, "alignment": 0o444, "ptmc_id": 0o444, "qiid": 0o200, "features": 0o644,
         "fwupdate_data": 0o200, "fan_level": 0o444, "qispec": 0o444, "compatibility": 0o444,
         "maxpower": 0o444, "negopower": 0o444, "txlimitreason": 0o444}


def test_attributes_have_their_modes_and_start_values() -> None:
    for name, mode in MODES.items():
        assert (DEV / name).stat().st_mode & 0o777 == mode, name
    assert (PSY / "serial_number").stat().st_mode & 0o777 == 0o444
    starts = {"txdone": b"0\n", "rxdone": b"0\n", "rxlen": b"0\n", "rxdata": b"", "wpc_ready": b"1\n",
              "authstart": b"0\n", "alignment": b"OK\n", "ptmc_id": b"1234\n", "features": b"",
              "fan_level": b"2\n", "qispec": b"13\n", "compatibility": b"1\n", "maxpower": b"15\n",
              "negopower": b"10\n", "txlimitreason": b"0\n"}
    for name, text in starts.items():
        assert show(DEV / name) == text, name
    assert show(PSY / "serial_number") == b"12345678\n"


def test_a_send_is_answered_with_an_echo_frame_and_wakes_both_flags() -> None:
    rxlen, rxdata = exchange()
    assert (rxlen, rxdata) == (b"%d\n" % len(REQUEST), REQUEST)
    # From the start on every read from offset 0, also after a one-byte read.
    fd = os.open(DEV / "rxdata", os.O_RDONLY)
    try:
        assert os.read(fd, 1) == REQUEST[:1]
        assert os.pread(fd, 4096, 0) == REQUEST
    finally:
        os.close(fd)
    assert state()["transmissions"] == "1" and state()["answers"] == "1"


class FlagWatch:
    """A descriptor per done flag that has read its flag: poll then reports
    only a change notified since (sysfs_notify), whatever the timing."""

    def __init__(self) -> None:
        self.fds = {name: os.open(DEV / name, os.O_RDONLY) for name in ("txdone", "rxdone")}
        for fd in self.fds.values():
            os.read(fd, 8)

    def woken_to(self, name: str) -> Optional[bytes]:
        """The flag's text after a wake; None when poll reported nothing in 3 s."""
        poller = select.poll()
        poller.register(self.fds[name], EVENT)
        if not poller.poll(3000):
            return None
        return os.pread(self.fds[name], 8, 0)

    def close(self) -> None:
        for fd in self.fds.values():
            os.close(fd)


def test_every_change_of_a_done_flag_wakes_its_pollers() -> None:
    ctl("txdone_ms", "100")
    ctl("rxdone_ms", "100")
    watch = FlagWatch()
    try:
        assert send() == 0
        assert watch.woken_to("txdone") == b"1\n"
        assert watch.woken_to("rxdone") == b"1\n"
        # A new send lowers both; txdone rises again.
        ctl("txdone_ms", "600000")
        assert send() == 0
        assert watch.woken_to("txdone") == b"0\n"
        assert watch.woken_to("rxdone") == b"0\n"
        ctl("txdone_ms", "5")
        assert store(DEV / "ccreset", b"1") == 0
        assert send() == 0
        assert watch.woken_to("txdone") == b"1\n"
        # ccreset lowers txdone (rxdone's answer is still to come).
        assert store(DEV / "ccreset", b"1") == 0
        assert watch.woken_to("txdone") == b"0\n"
    finally:
        watch.close()


def test_txlen_is_refused_with_ebusy_while_a_send_is_going_out() -> None:
    ctl("txdone_ms", "600000")
    assert send() == 0
    assert send() == errno.EBUSY
    assert state()["sending"] == "1"
    assert store(DEV / "ccreset", b"1") == 0
    assert state()["sending"] == "0"
    assert send() == 0


def test_several_writers_at_once_get_one_send_and_ebusy_for_the_rest() -> None:
    ctl("txdone_ms", "600000")
    assert store(DEV / "txdata", REQUEST) == 0
    start = threading.Barrier(8)
    results: List[int] = []

    def writer() -> None:
        fd = os.open(DEV / "txlen", os.O_WRONLY)
        start.wait()
        try:
            os.write(fd, b"%x" % len(REQUEST))
            results.append(0)
        except OSError as error:
            results.append(error.errno)
        finally:
            os.close(fd)

    threads = [threading.Thread(target=writer) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert sorted(results) == [0] + [errno.EBUSY] * 7
    assert state()["transmissions"] == "1"


# Stores that are malformed: EINVAL, and nothing the driver shows changes.
# (An empty write never reaches a store: sysfs returns 0 for it itself.)
MALFORMED = [
    ("txlen", [b"\n", b"0", b"%x" % (len(REQUEST) + 1), b"x", b"+5", b"-5", b" 5", b"5 ", b"5\n\n",
               b"5\x00", b"0x"]),
    ("ccreset", [b"\n", b"0", b"2", b"11", b" 1", b"1\n\n"]),
    ("stream", [b"\n", b"g", b"-1", b"100000000", b"1 ", b"+1"]),
    ("authtype", [b"\n", b"z", b"+1", b"1\n\n"]),
    ("qiid", [b"\n", b"65536", b"-1", b"1a", b"0x10", b" 1"]),
    ("authstart", [b"\n", b"0", b"2", b"11", b"Y"]),
    ("features", [b"5", b"5:", b":5", b"5:6:7", b"g:1", b"5\n:1", b"5: 1", b"10000000000000000:1"]),
    ("fwupdate_data", [b"\n", b"1 2 3", b"1 2 3 4 5 6 7 8 9", b"1 2 3 4 5 6 7 x", b"1 2 3 4 5 6 7 4294967296",
                       b"1 2 3 4 5 6 7 -2147483649", b"1 2 3 4 5 6 7 --1", b"1 2 3 4 5 6 7 8\x009"]),
]


def snapshot() -> Tuple[Dict[str, bytes], Dict[str, bytes], Dict[str, str]]:
    texts = {name: show(DEV / name) for name, mode in MODES.items() if mode & 0o444}
    written = {f.name: show(f) for f in (CTL / "written").iterdir()}
    return texts, written, state()


@pytest.mark.parametrize("attribute,inputs", MALFORMED, ids=[case[0] for case in MALFORMED])
def test_malformed_stores_are_refused_with_einval_and_change_nothing(attribute: str,
                                                                     inputs: List[bytes]) -> None:
    assert store(DEV / "txdata", REQUEST) == 0
    assert store(DEV / "features", b"3:4") == 0
    before = snapshot()
    for data in inputs:
        assert store(DEV / attribute, data) == errno.EINVAL, data
        assert snapshot() == before, data


ACCEPTED = [
    ("txlen", b"%x" % len(REQUEST)), ("txlen", b"%x\n" % len(REQUEST)),
    ("ccreset", b"1"), ("ccreset", b"1\n"),
    ("stream", b"1"), ("stream", b"ffffffff\n"), ("authtype", b"1"), ("qiid", b"0"), ("qiid", b"65535\n"),
    ("fwupdate_data", b"1 2 3 4 5 6 7 8"), ("fwupdate_data", b"-2147483648 4294967295 0 0 0 0 0 0 1 2 3 4\n"),
]


@pytest.mark.parametrize("attribute,data", ACCEPTED)
def test_well_formed_stores_are_taken_as_written(attribute: str, data: bytes) -> None:
    assert store(DEV / "txdata", REQUEST) == 0
    assert store(DEV / attribute, data) == 0
    assert show(CTL / "written" / attribute) == data


def test_features_keep_one_line_per_id_in_the_order_ids_came() -> None:
    for pair in (b"5:7", b"a:1\n", b"5:ffffffffffffffff"):
        assert store(DEV / "features", pair) == 0
    assert show(DEV / "features") == b"5:ffffffffffffffff\na:1\n"
    for i in range(30):
        assert store(DEV / "features", b"%x:0" % (0x100 + i)) == 0
    before = show(DEV / "features")
    assert store(DEV / "features", b"999:1") == errno.ENOSPC
    assert store(DEV / "features", b"a:2") == 0
    assert show(DEV / "features") == before.replace(b"a:1\n", b"a:2\n")


def test_authstart_reads_back_started_or_busy() -> None:
    assert store(DEV / "authstart", b"1") == 0
    assert show(DEV / "authstart") == b"1\n"
    ctl("authstart_busy", "1")
    assert store(DEV / "authstart", b"1\n") == 0
    assert show(DEV / "authstart") == b"B\n"


def test_ccreset_lowers_both_flags_and_cancels_the_answer() -> None:
    ctl("rxdone_ms", "150")
    assert send() == 0
    assert wait_flag("txdone")
    assert store(DEV / "ccreset", b"1") == 0
    assert show(DEV / "txdone") == b"0\n" and show(DEV / "rxdone") == b"0\n"
    # The cancelled answer was due 150 ms after txdone.
    assert quiet_for("rxdone", 400)
    assert state()["answers"] == "0" and state()["ccresets"] == "1"


# Each fault and the answer frame it gives for REQUEST (type 5, sequence 2).
ANSWER_FAULTS = [
    ("error_frame", "7", frame(0x1F, 2, b"\x07")),
    ("bad_crc", "1", REQUEST[:-1] + bytes([REQUEST[-1] ^ 0xFF])),
    ("wrong_seq", "1", frame(5, 3, b"\x01\x02\x03")),
    ("wrong_type", "1", frame(6, 2, b"\x01\x02\x03")),
    ("reply", "aabb", frame(5, 2, b"\xaa\xbb")),
    ("reply", "\n", frame(5, 2, b"")),
    ("trailing_bytes", "3", REQUEST + b"\xee" * 3),
]


@pytest.mark.parametrize("control,value,answer", ANSWER_FAULTS, ids=[f"{c[0]}={c[1]}" for c in ANSWER_FAULTS])
def test_answer_faults_shape_the_answer_frame(control: str, value: str, answer: bytes) -> None:
    ctl(control, value)
    assert exchange() == (b"%d\n" % len(answer), answer)


def test_bad_length_says_one_more_than_the_payload() -> None:
    ctl("bad_length", "1")
    _, rxdata = exchange()
    assert rxdata == REQUEST[:1] + bytes([len(REQUEST) - 3 + 1]) + REQUEST[2:]


def test_rxlen_faults_change_only_the_length_shown() -> None:
    ctl("rxlen_excess", "4")
    assert exchange() == (b"%d\n" % (len(REQUEST) + 4), REQUEST)
    ctl("rxlen_excess", "0")
    ctl("rxlen_nodigits", "1")
    assert exchange() == (b"n/a\n", REQUEST)


def test_no_answer_faults_and_a_request_that_is_not_a_frame() -> None:
    ctl("rxdone_never", "1")
    assert send() == 0
    assert wait_flag("txdone") and quiet_for("rxdone", 300)
    ctl("clear", "1")
    assert send(REQUEST[:-1] + b"\x00") == 0
    assert wait_flag("txdone") and quiet_for("rxdone", 300)
    ctl("txdone_never", "1")
    assert send() == 0
    assert quiet_for("txdone", 300) and send() == errno.EBUSY


def test_refuse_txlen_and_wpc_not_ready() -> None:
    ctl("refuse_txlen", str(errno.EOPNOTSUPP))
    assert send() == errno.EOPNOTSUPP and state()["transmissions"] == "0"
    ctl("wpc_not_ready", "1")
    assert show(DEV / "wpc_ready") == b"0\n"


def test_authentication_messages_are_echoed_or_answered_raw() -> None:
    message = b"\x10\x20\x30"
    assert store(DEV / "stream", b"1") == 0
    assert exchange(message) == (b"3\n", message)
    ctl("auth_reply", "0102")
    assert store(DEV / "authtype", b"1") == 0
    assert exchange(message) == (b"2\n", b"\x01\x02")
    # Neither written: a framed request again.
    assert exchange() == (b"%d\n" % len(REQUEST), REQUEST)
    assert state()["auth_messages"] == "2"


def test_value_controls_set_the_text_and_wake_pollers() -> None:
    fd = os.open(DEV / "alignment", os.O_RDONLY)
    try:
        os.read(fd, 64)
        poller = select.poll()
        poller.register(fd, EVENT)
        ctl("value/alignment", "M2C\n")
        assert poller.poll(2000)
        assert os.pread(fd, 64, 0) == b"M2C\n"
    finally:
        os.close(fd)
    ctl("value/serial_number", "(null)")
    assert show(PSY / "serial_number") == b"(null)\n"
    rebind()
    assert show(DEV / "alignment") == b"OK\n"


@pytest.mark.parametrize("control,text", [
    ("txdone_ms", "abc"), ("txdone_ms", "-1"), ("txdone_ms", "600001"), ("rxdone_ms", " 5"),
    ("error_frame", "256"), ("error_frame", "-2"), ("bad_crc", "2"), ("bad_crc", "yes"),
    ("quirks/flag-text", "on"), ("trailing_bytes", "1025"), ("refuse_txlen", "4096"),
    ("reply", "abc"), ("reply", "zz"), ("reply", "aa" * 256), ("auth_reply", "0x01"),
    ("notify", "nosuch"), ("clear", "2"), ("value/alignment", "x" * 64), ("value/alignment", "a\nb"),
])
def test_malformed_control_writes_are_refused(control: str, text: str) -> None:
    before = None if control in ("notify", "clear") else show(CTL / control)
    assert store(CTL / control, text.encode()) == errno.EINVAL
    if before is not None:
        assert show(CTL / control) == before


def test_fault_controls_start_off_and_clear_turns_them_off() -> None:
    for name, default in FAULT_DEFAULTS.items():
        assert show(CTL / name) == default.encode() + b"\n", name
    ctl("bad_crc", "Y")
    ctl("error_frame", "3")
    ctl("reply", "01")
    ctl("clear", "1")
    assert show(CTL / "bad_crc") == b"N\n" and show(CTL / "error_frame") == b"-1\n"
    assert show(CTL / "reply") == b"echo\n"


def test_notify_wakes_a_poller_without_a_change() -> None:
    fd = os.open(DEV / "txdone", os.O_RDONLY)
    try:
        os.read(fd, 8)
        poller = select.poll()
        poller.register(fd, EVENT)
        assert not poller.poll(0)
        ctl("notify", "txdone")
        assert poller.poll(2000)
        assert os.pread(fd, 8, 0) == b"0\n"
    finally:
        os.close(fd)


def test_quirks_that_change_what_attributes_read() -> None:
    ctl("quirks/flag-text", "1")
    assert show(DEV / "txdone") == b"N\n"
    ctl("quirks/flag-text", "0")
    ctl("quirks/serial-no-line-end", "1")
    assert show(PSY / "serial_number") == b"12345678"
    ctl("quirks/serial-no-line-end", "0")
    ctl("reply", "00" * 16)
    ctl("quirks/rxlen-hex", "1")
    assert exchange()[0] == b"13\n"
    ctl("quirks/rxlen-hex", "0")
    ctl("quirks/rxlen-overstated", "1")
    assert exchange()[0] == b"23\n"
    ctl("quirks/missing-rxlen", "1")
    assert not (DEV / "rxlen").exists()
    ctl("quirks/missing-rxlen", "0")
    assert (DEV / "rxlen").exists()


def test_quirks_that_change_what_stores_take() -> None:
    ctl("quirks/txlen-needs-newline", "1")
    assert send() == errno.EINVAL
    assert store(DEV / "txlen", b"%x\n" % len(REQUEST)) == 0
    ctl("quirks/ccreset-needs-newline", "1")
    assert store(DEV / "ccreset", b"1") == errno.EINVAL
    assert store(DEV / "ccreset", b"1\n") == 0
    ctl("quirks/txlen-needs-newline", "0")
    ctl("txdone_ms", "600000")
    ctl("quirks/no-ebusy", "1")
    assert send() == 0 and send() == 0


def test_quirks_that_change_the_wakes() -> None:
    ctl("quirks/stale-rxdone", "1")
    exchange()
    ctl("txdone_ms", "600000")
    assert send() == 0
    assert show(DEV / "rxdone") == b"1\n"
    ctl("quirks/stale-rxdone", "0")
    assert store(DEV / "ccreset", b"1") == 0
    ctl("quirks/poll-always", "1")
    assert not quiet_for("txdone", 300)
    ctl("quirks/poll-always", "0")
    assert quiet_for("txdone", 300)
    ctl("txdone_ms", "50")
    ctl("quirks/no-notify", "1")
    assert send() == 0
    assert quiet_for("txdone", 400) and show(DEV / "txdone") == b"1\n"


def test_unbind_during_a_send_removes_the_files_and_bind_starts_afresh() -> None:
    ctl("txdone_ms", "200")
    assert send() == 0
    fd = os.open(DEV / "txdone", os.O_RDONLY)
    try:
        os.read(fd, 8)
        assert store(DRIVER / "unbind", b"wlc_ref") == 0
        assert not (DEV / "txdone").exists() and not (PSY / "serial_number").exists()
        poller = select.poll()
        poller.register(fd, EVENT)
        # A poll started after the files went reports at once.
        assert poller.poll(0) == [(fd, EVENT)]
        with pytest.raises(OSError) as raised:
            os.pread(fd, 8, 0)
        assert raised.value.errno == errno.ENODEV
        assert state()["bound"] == "0"
        assert store(CTL / "value/alignment", b"x") == errno.ENODEV
    finally:
        os.close(fd)
        store(DRIVER / "bind", b"wlc_ref")
    assert state() == {"bound": "1", "sending": "0", "transmissions": "0", "answers": "0",
                       "auth_messages": "0", "ccresets": "0"}
    # The send that was in flight never rose, on the old driver or the new.
    assert quiet_for("txdone", 400)
    assert exchange() == (b"%d\n" % len(REQUEST), REQUEST)


def test_quirks_that_change_the_channel_reset() -> None:
    exchange()
    ctl("quirks/reset-keeps-rxdone", "1")
    assert store(DEV / "ccreset", b"1") == 0
    assert show(DEV / "txdone") == b"0\n" and show(DEV / "rxdone") == b"1\n"
    ctl("quirks/reset-keeps-rxdone", "0")
    exchange()
    ctl("quirks/slow-reset", "1")
    watch = FlagWatch()
    try:
        assert store(DEV / "ccreset", b"1") == 0
        # The reset is taken at once (no EBUSY); the flags fall later.
        assert show(DEV / "txdone") == b"1\n" and show(DEV / "rxdone") == b"1\n"
        assert watch.woken_to("txdone") == b"0\n" and watch.woken_to("rxdone") == b"0\n"
    finally:
        watch.close()


def test_reset_keeps_send_lets_the_send_in_flight_finish() -> None:
    ctl("txdone_ms", "300")
    ctl("quirks/reset-keeps-send", "1")
    assert send() == 0
    assert store(DEV / "ccreset", b"1") == 0
    # Still going out: busy, then its txdone and answer come.
    assert send() == errno.EBUSY and state()["sending"] == "1"
    assert wait_flag("txdone") and wait_flag("rxdone")
    assert show(DEV / "rxdata") == REQUEST
    assert state()["answers"] == "1" and state()["ccresets"] == "1"
    # A send that never goes out is dropped all the same.
    ctl("txdone_never", "1")
    assert send() == 0
    assert store(DEV / "ccreset", b"1") == 0
    assert state()["sending"] == "0"


def test_spurious_wakes_notify_the_flags_without_a_change() -> None:
    ctl("quirks/spurious-wakes", "1")
    watch = FlagWatch()
    try:
        assert watch.woken_to("txdone") == b"0\n" and watch.woken_to("rxdone") == b"0\n"
        assert watch.woken_to("txdone") == b"0\n"
    finally:
        watch.close()
    ctl("quirks/spurious-wakes", "0")
    assert quiet_for("txdone", 300)
