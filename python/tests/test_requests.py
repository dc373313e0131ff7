# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Framed requests and the authentication exchange against the simulator.

The pacing deadline and the sequence counter are the library's, shared by
every test of the run: sequence numbers are read from the trace and checked
relative to each other, never as absolute values.
"""

from __future__ import annotations

import contextlib
import ctypes
import threading
from typing import Callable, Iterator, Optional

import pytest

import wlcproto
from wlcproto.sim import Simulator

from conftest import sequence_of


def answer_reads(sim: Simulator) -> list[int]:
    """When each answer was read: the first rxdata read after the pad answered."""
    times, answered = [], False
    for event in sim.trace():
        if event.ev == "pad" and event["what"] == "answer":
            answered = True
        elif answered and event.ev == "read" and event.attr == "rxdata":
            times.append(event.ts_ns)
            answered = False
    return times


@contextlib.contextmanager
def raises_status(status: int, name: str, reason: Optional[str] = None
                  ) -> Iterator[pytest.ExceptionInfo[wlcproto.WlcError]]:
    """Expect a WlcError with this status, name and reason (the refused
    argument and why, which ends the message)."""
    with pytest.raises(wlcproto.WlcError) as caught:
        yield caught
    assert (caught.value.status, caught.value.name, caught.value.reason) == (status, name, reason)
    ending = f": {name} ({status})" + ("" if reason is None else f": {reason}")
    assert str(caught.value) == caught.value.function + ending


class TestProprietaryRequest:
    def test_returns_the_reply_set_for_its_type(self, wlc: Simulator) -> None:
        wlc.reply(5, bytes.fromhex("0102aabb0501cc"))
        answer = wlcproto.send_prop_request(5, b"\x01\x02", 1000)
        assert answer == bytes.fromhex("0102aabb0501cc")
        assert wlcproto.get_packet_tlv(answer, 0x05) == b"\xcc"

    @pytest.mark.parametrize("payload", [b"", b"\x00", bytes(range(125))])
    def test_echo_carries_any_payload_up_to_the_frame_limit(self, wlc: Simulator,
                                                            payload: bytes) -> None:
        assert wlcproto.send_prop_request(0x1E, payload, 1000) == payload
        frame = wlc.writes("txdata")[-1]
        assert frame[1:-1] == bytes([len(payload)]) + payload
        assert frame[0] & 0x1F == 0x1E
        assert wlc.writes("stream") == [b"3"]

    def test_sequence_numbers_follow_on_whatever_came_before(self, wlc: Simulator) -> None:
        for _ in range(3):
            wlcproto.send_prop_request(1, b"", 1000)
        first, second, third = (sequence_of(f) for f in wlc.writes("txdata"))
        assert second == (first + 1) % 8 and third == (second + 1) % 8

    def test_the_largest_answer_fits_the_default_capacity(self, wlc: Simulator) -> None:
        wlc.reply("*", bytes(range(255)))
        assert wlcproto.send_prop_request(2, b"", 1000) == bytes(range(255))

    def test_capacity_is_compared_with_the_whole_received_length(self, wlc: Simulator) -> None:
        wlc.reply(4, b"\xaa\xbb\xcc")
        assert wlcproto.send_prop_request(4, b"", 1000, capacity=3) == b"\xaa\xbb\xcc"
        with raises_status(3, "WLC_ERR_INVALID"):
            wlcproto.send_prop_request(4, b"", 1000, capacity=2)
        # Bytes after the CRC count too: the payload would fit, the answer does not.
        wlc.trailing_bytes(2)
        with raises_status(3, "WLC_ERR_INVALID"):
            wlcproto.send_prop_request(4, b"", 1000, capacity=3)
        assert wlcproto.send_prop_request(4, b"", 1000) == b"\xaa\xbb\xcc"

    @pytest.mark.parametrize(
        "fault, status, name",
        [
            ("fault bad_crc", 2, "WLC_ERR_CRC"),
            ("fault wrong_seq", 10, "WLC_ERR_SEQUENCE"),
            ("fault bad_length", 3, "WLC_ERR_INVALID"),
            ("fault wpc_not_ready", 5, "WLC_ERR_IO"),
            ("fault refuse txlen EBUSY", 12, "WLC_ERR_BUSY"),
            ("fault refuse txlen EOPNOTSUPP", 13, "WLC_ERR_NOT_SUPPORTED"),
            ("fault refuse txdata EIO", 5, "WLC_ERR_IO"),
            ("fault missing rxdata", 5, "WLC_ERR_IO"),
        ],
    )
    def test_a_failure_raises_its_status(self, wlc: Simulator, fault: str, status: int,
                                         name: str) -> None:
        wlc.control(fault)
        with raises_status(status, name) as caught:
            wlcproto.send_prop_request(5, b"\x01", 1000)
        assert (caught.value.status, caught.value.name) == (status, name)
        assert caught.value.function == "send_prop_request"

    def test_a_wait_that_runs_out_resets_the_channel(self, wlc: Simulator) -> None:
        wlc.fault("rxdone_never")
        with raises_status(9, "WLC_ERR_TIMEOUT"):
            wlcproto.send_prop_request(5, b"\x01", 100)
        assert wlc.state.counters.ccresets == 1
        assert wlc.writes("ccreset") == [b"1"]

    def test_a_reply_list_answers_request_by_request(self, wlc: Simulator) -> None:
        wlc.replies(5, b"\x01", b"\x02")
        wlc.fault_once("rxdone_never")
        answers = []
        for timeout_ms in (50, 1000, 1000, 1000):
            try:
                answers.append(wlcproto.send_prop_request(5, b"", timeout_ms))
            except wlcproto.WlcError as error:
                answers.append(error.name.encode())
        # An unanswered request takes no answer from the list.
        assert answers == [b"WLC_ERR_TIMEOUT", b"\x01", b"\x02", b"\x02"]
        assert wlc.state.replies["5"].next == 1

    def test_limited_faults_wear_off(self, wlc: Simulator) -> None:
        wlc.fault_once("bad_crc")
        wlc.fault_times(2, "rxdone_never")
        assert sorted(wlc.state.faults) == ["once bad_crc", "times 2 rxdone_never"]
        statuses = []
        # Short waits only where no answer comes, so a slow machine cannot
        # turn an answer into a timeout.
        for timeout_ms in (50, 50, 1000, 1000):
            try:
                wlcproto.send_prop_request(5, b"\x01", timeout_ms)
                statuses.append(0)
            except wlcproto.WlcError as error:
                statuses.append(error.status)
        # Unanswered requests leave the answer fault for the first answer.
        assert statuses == [9, 9, 2, 0]
        assert wlc.state.faults == ()

    def test_the_answers_type_is_not_compared(self, wlc: Simulator) -> None:
        wlc.wrong_type()
        wlc.reply(5, b"\xaa")
        assert wlcproto.send_prop_request(5, b"", 1000) == b"\xaa"
        answer = wlc.trace("pad")[-1].content
        assert answer is not None and answer[0] & 0x1F == 6

    @pytest.mark.parametrize(
        "code, name",
        [(5, "WLC_ERR_IO"), (0x20, "pad error 0x20"), (0xFF, "pad error 0xff")],
    )
    def test_the_pads_error_code_comes_through_unchanged(self, wlc: Simulator, code: int,
                                                         name: str) -> None:
        wlc.error_frame(code)
        with raises_status(code, name):
            wlcproto.send_prop_request(5, b"\x01", 1000)

    def test_an_error_frame_with_code_zero_is_not_taken_for_success(self, wlc: Simulator) -> None:
        wlc.error_frame(0)
        with raises_status(3, "WLC_ERR_INVALID"):
            wlcproto.send_prop_request(5, b"\x01", 1000)

    @pytest.mark.parametrize(
        "frame_type, payload, reason",
        [
            (32, b"", "type 32 is above 31"),
            (255, b"", "type 255 is above 31"),
            (0, bytes(126), "data is 126 bytes, more than the 125 a frame carries"),
        ],
    )
    def test_the_library_refuses_a_bad_frame_before_sending(self, wlc: Simulator,
                                                            frame_type: int,
                                                            payload: bytes, reason: str) -> None:
        with raises_status(3, "WLC_ERR_INVALID", reason):
            wlcproto.send_prop_request(frame_type, payload, 1000)
        assert wlc.trace("tx") == []

    @pytest.mark.parametrize(
        "arguments, error, message",
        [
            # ctypes would send type 5; the message names what the library takes.
            ((0x105, b"", 1000), ValueError, "type must be 0..31, not 261"),
            ((-1, b"", 1000), ValueError, "type must be 0..31, not -1"),
            ((1.5, b"", 1000), TypeError, "type must be an integer 0..31, not float"),
            ((5, b"", 1 << 31), ValueError,
             "timeout_ms must be -2147483648..2147483647, not 2147483648"),
            ((5, "01", 1000), TypeError, "data must be bytes, not str"),
        ],
    )
    def test_arguments_that_do_not_fit_are_refused_in_python(
        self, wlc: Simulator, arguments: tuple[int, bytes, int], error: type[Exception],
        message: str
    ) -> None:
        with pytest.raises(error) as caught:
            wlcproto.send_prop_request(*arguments)
        assert str(caught.value) == message
        assert wlc.trace("tx") == []


# The library keeps its deadline in whole milliseconds of the monotonic
# clock, so a gap may fall short of 250 ms by less than one.
MIN_GAP_NS = 249_000_000


class TestPacing:
    def test_requests_start_at_least_250_ms_after_the_previous_answer(
        self, wlc: Simulator
    ) -> None:
        wlcproto.send_prop_request(5, b"", 1000)
        wlcproto.send_bidi_request(5, b"")
        wlcproto.send_wpc_auth_request(25, b"\x01", 1000)
        answers = answer_reads(wlc)
        starts = [e.ts_ns for e in wlc.trace("tx")]
        assert len(answers) == len(starts) == 3
        for answer, start in zip(answers, starts[1:]):
            assert start - answer >= MIN_GAP_NS

    def test_threads_take_turns_and_each_gets_its_own_answer(self, wlc: Simulator) -> None:
        # The pad echoes each payload, so an answer names the thread and the
        # request it belongs to.
        threads, per_thread = 4, 3
        answers: dict[int, list[bytes]] = {t: [] for t in range(threads)}

        def send(thread: int) -> None:
            for request in range(per_thread):
                payload = bytes([thread, request])
                answers[thread].append(wlcproto.send_prop_request(0x1E, payload, 2000))

        workers = [threading.Thread(target=send, args=(t,)) for t in range(threads)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        for thread in range(threads):
            assert answers[thread] == [bytes([thread, r]) for r in range(per_thread)]
        reads = answer_reads(wlc)
        starts = [e.ts_ns for e in wlc.trace("tx")]
        assert len(reads) == len(starts) == threads * per_thread
        for answer, start in zip(reads, starts[1:]):
            assert start - answer >= MIN_GAP_NS

    def test_the_deadline_carries_over_to_another_simulator(self, wlc: Simulator) -> None:
        wlcproto.send_prop_request(5, b"", 1000)
        answer = answer_reads(wlc)[-1]
        with Simulator() as other:
            wlcproto.init(**other.dirs)
            wlcproto.send_prop_request(5, b"", 1000)
            start = other.trace("tx")[0].ts_ns
        wlcproto.init(**wlc.dirs)
        assert start - answer >= MIN_GAP_NS


class TestBidirectionalRequest:
    def test_answers_without_looking_at_wpc_ready(self, wlc: Simulator) -> None:
        wlc.fault("wpc_not_ready")
        wlc.reply(7, b"\x07")
        assert wlcproto.send_bidi_request(7, b"\x01\x02") == b"\x07"
        assert wlc.trace("open", "wpc_ready") == [] and wlc.writes("stream") == []

    def test_shares_the_sequence_counter_with_proprietary_requests(self, wlc: Simulator) -> None:
        wlcproto.send_prop_request(1, b"", 1000)
        wlcproto.send_bidi_request(1, b"")
        first, second = (sequence_of(f) for f in wlc.writes("txdata"))
        assert second == (first + 1) % 8

    def test_a_bad_type_is_refused(self, wlc: Simulator) -> None:
        with raises_status(3, "WLC_ERR_INVALID", "type 32 is above 31"):
            wlcproto.send_bidi_request(32, b"")


class TestAuthentication:
    def test_answers_are_raw_bytes_in_order_and_the_last_repeats(self, wlc: Simulator) -> None:
        wlc.auth_replies(b"\x01\x02", b"\x03\x04\x05")
        answers = [wlcproto.send_wpc_auth_request(t, b"\x30\x00", 1000) for t in (25, 26, 27)]
        assert answers == [b"\x01\x02", b"\x03\x04\x05", b"\x03\x04\x05"]
        assert wlc.writes("txdata") == [b"\x30\x00"] * 3  # unframed
        assert wlc.state.counters.auth_messages == 3

    def test_the_longest_message_goes_out(self, wlc: Simulator) -> None:
        message = bytes(range(256)) * 4
        assert wlcproto.send_wpc_auth_request(25, message, 1000) == message

    @pytest.mark.parametrize("auth_type, length, reason", [
        (24, 1, "type 24 is not 25..27"),
        (28, 1, "type 28 is not 25..27"),
        (0x119, 1, "type 281 is not 25..27"),
        (25, 1025, "data is 1025 bytes, more than the 1024 a message takes"),
    ])
    def test_bad_types_and_lengths_are_refused(self, wlc: Simulator, auth_type: int,
                                               length: int, reason: str) -> None:
        with raises_status(3, "WLC_ERR_INVALID", reason):
            wlcproto.send_wpc_auth_request(auth_type, bytes(length), 1000)
        assert wlc.trace("tx") == []

    def test_a_type_beyond_32_bits_names_the_types_it_takes(self) -> None:
        with pytest.raises(ValueError, match=r"^type must be 25\.\.27, not 4294967321$"):
            wlcproto.send_wpc_auth_request((1 << 32) + 25, b"\x01", 1000)

    def test_an_answer_beyond_the_capacity_is_refused(self, wlc: Simulator) -> None:
        wlc.auth_replies(b"\x01\x02\x03")
        assert wlcproto.send_wpc_auth_request(25, b"\x01", 1000, capacity=3) == b"\x01\x02\x03"
        with raises_status(3, "WLC_ERR_INVALID"):
            wlcproto.send_wpc_auth_request(25, b"\x01", 1000, capacity=2)

    def test_a_driver_without_authtype(self, wlc: Simulator) -> None:
        wlc.missing("authtype")
        with raises_status(6, "WLC_ERR_NOT_FOUND"):
            wlcproto.send_wpc_auth_request(25, b"\x01", 1000)

    @pytest.mark.parametrize(
        "setup, status",
        [
            (None, 0),
            ("fault authstart_busy", 12),
            ("fault missing authstart", 0),  # logged as a warning, not a failure
        ],
    )
    def test_set_auth_start(self, wlc: Simulator, setup: str | None, status: int) -> None:
        if setup:
            wlc.control(setup)
        if status == 0:
            wlcproto.set_auth_start()
        else:
            with pytest.raises(wlcproto.WlcError) as caught:
                wlcproto.set_auth_start()
            assert caught.value.status == status


SIZE_MAX = (1 << (8 * ctypes.sizeof(ctypes.c_size_t))) - 1


def prop_with(capacity: int) -> bytes:
    return wlcproto.send_prop_request(5, b"\x01", 1000, capacity=capacity)


def bidi_with(capacity: int) -> bytes:
    return wlcproto.send_bidi_request(5, b"\x01", capacity=capacity)


def auth_with(capacity: int) -> bytes:
    return wlcproto.send_wpc_auth_request(25, b"\x01", 1000, capacity=capacity)


def frame_answer(sim: Simulator) -> None:
    sim.reply(5, b"\xaa\xbb")


def auth_answer(sim: Simulator) -> None:
    sim.auth_replies(b"\xaa\xbb")


# Each request with a capacity, and the simulator set up to answer it.
REQUESTS: dict[str, tuple[Callable[[int], bytes], Callable[[Simulator], None]]] = {
    "send_prop_request": (prop_with, frame_answer),
    "send_bidi_request": (bidi_with, frame_answer),
    "send_wpc_auth_request": (auth_with, auth_answer),
}


class TestCapacity:
    @pytest.mark.parametrize("request_name", REQUESTS)
    @pytest.mark.parametrize("capacity", [SIZE_MAX, 1 << 40, wlcproto.WLC_BUFFER_SIZE + 1])
    def test_any_size_t_is_a_capacity(self, wlc: Simulator, request_name: str,
                                      capacity: int) -> None:
        call, answer = REQUESTS[request_name]
        answer(wlc)
        assert call(capacity) == b"\xaa\xbb"

    @pytest.mark.parametrize("request_name", REQUESTS)
    @pytest.mark.parametrize(
        "capacity, error, message",
        [
            (SIZE_MAX + 1, ValueError, f"capacity must be 0..{SIZE_MAX}, not {SIZE_MAX + 1}"),
            (-1, ValueError, f"capacity must be 0..{SIZE_MAX}, not -1"),
            (1.5, TypeError, "capacity must be an integer, not float"),
        ],
    )
    def test_a_capacity_beyond_size_t_is_named_with_its_range(
        self, wlc: Simulator, request_name: str, capacity: int, error: type[Exception],
        message: str
    ) -> None:
        call, _ = REQUESTS[request_name]
        with pytest.raises(error) as caught:
            call(capacity)
        assert str(caught.value) == message
        assert wlc.trace("write") == []
