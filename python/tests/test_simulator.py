# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""wlcproto.sim.Simulator: start-up, control commands, state, trace, clean-up."""

from __future__ import annotations

import ctypes
import gc
import os
import signal
import subprocess
import sys
import textwrap
import time
import typing
from pathlib import Path
from typing import Any, Callable

import pytest

from wlcproto.sim import (CommandRefused, FaultName, FuseUnavailable, ReplyList, Simulator,
                          SimulatorError, TraceTimeout, fault_table, parse_trace, quirk_table,
                          read_trace_file, remove_stale_directories)
from wlcproto.pytest_plugin import require_fuse


@pytest.fixture
def private_tmp(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> Path:
    """Simulators of this test make their directories here, to check clean-up."""
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    return tmp_path


def mounted(path: Path) -> bool:
    return any(line.split()[1] == str(path) for line in Path("/proc/mounts").read_text().splitlines())


def kill(sim: Simulator) -> None:
    """SIGKILL the simulator and wait until it is dead (leaving it to be reaped)."""
    assert sim.pid is not None
    os.kill(sim.pid, signal.SIGKILL)
    os.waitid(os.P_PID, sim.pid, os.WEXITED | os.WNOWAIT)


class TestLifeCycle:
    def test_mounts_a_fresh_directory_and_removes_it(self, private_tmp: Path) -> None:
        require_fuse()
        with Simulator() as sim:
            assert mounted(sim.mount_point)
            assert sorted(p.name for p in sim.dev_dir.iterdir())[:3] == [
                "alignment", "authstart", "authtype"]
            assert (sim.psp_dir / "serial_number").read_text() == "12345678\n"
            assert (sim.batt_dir / "fan_level").read_text() == "1\n"
            root = sim.root
        assert not mounted(sim.mount_point) and not root.exists()
        assert list(private_tmp.iterdir()) == []
        sim.close()  # a second close is harmless

    def test_an_exception_in_the_block_still_unmounts(self, private_tmp: Path) -> None:
        require_fuse()
        with pytest.raises(KeyError):
            with Simulator() as sim:
                raise KeyError("test failed")
        assert not mounted(sim.mount_point) and list(private_tmp.iterdir()) == []

    def test_a_simulator_that_ended_by_itself_is_reported(self, private_tmp: Path) -> None:
        require_fuse()
        sim = Simulator()
        subprocess.run(["fusermount3", "-u", str(sim.mount_point)], check=True)
        # wlcsim exits 0 when unmounted from outside: close() meets it ended.
        deadline = time.monotonic() + 20
        while sim.running and time.monotonic() < deadline:
            time.sleep(0.01)
        assert not sim.running, "wlcsim did not end after its unmount"
        sim.close()
        assert sim.returncode == 0 and list(private_tmp.iterdir()) == []

    def test_a_simulator_that_died_is_reported_and_unmounted(self, private_tmp: Path) -> None:
        require_fuse()
        sim = Simulator()
        kill(sim)
        with pytest.raises(SimulatorError, match="exited with -9"):
            sim.close()
        assert not mounted(sim.mount_point) and list(private_tmp.iterdir()) == []

    def test_stops_when_the_process_that_started_it_dies(
            self, tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
        require_fuse()
        script = textwrap.dedent("""
            import os, signal, sys
            from wlcproto.sim import Simulator
            sim = Simulator()
            print(sim.mount_point, flush=True)
            os.kill(os.getpid(), signal.SIGKILL)
        """)
        child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                               env={**os.environ, "TMPDIR": str(tmp_path)})
        assert child.returncode == -signal.SIGKILL
        mount_point = Path(child.stdout.strip())
        deadline = time.monotonic() + 10
        while mounted(mount_point) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert not mounted(mount_point)
        # Its directory stays behind until the next simulator starts, which
        # removes it and leaves a living owner's directory alone.
        assert mount_point.parent.exists()
        monkeypatch.setenv("TMPDIR", str(tmp_path))
        with Simulator() as living:
            assert not mount_point.parent.exists()
            assert remove_stale_directories() == []
            assert living.root.exists()

    def test_removes_the_mount_of_a_killed_test_and_its_simulator(
            self, tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
        require_fuse()
        # The simulator is killed first, so nothing unmounts its mount.
        script = textwrap.dedent("""
            import os, signal
            from wlcproto.sim import Simulator
            sim = Simulator()
            os.kill(sim.pid, signal.SIGKILL)
            os.waitid(os.P_PID, sim.pid, os.WEXITED | os.WNOWAIT)
            print(sim.mount_point, flush=True)
            os.kill(os.getpid(), signal.SIGKILL)
        """)
        child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                               env={**os.environ, "TMPDIR": str(tmp_path)})
        assert child.returncode == -signal.SIGKILL, child.stderr
        mount_point = Path(child.stdout.strip())
        assert mounted(mount_point)
        assert remove_stale_directories(str(tmp_path)) == [mount_point.parent]
        assert not mounted(mount_point) and list(tmp_path.iterdir()) == []

    def test_a_closed_simulator_keeps_its_log_and_refuses_commands(self, private_tmp: Path) -> None:
        require_fuse()
        with Simulator(verbose=True) as sim:
            sim.clear()
        assert "wlcsim: control: clear\n" in sim.log()
        assert (sim.trace(), sim.trace_mark(), sim.running, sim.pid) == ([], 0, False, None)
        calls: list[Callable[[], object]] = [
            sim.reset, lambda: sim.state, lambda: sim.read("txlen"), lambda: sim.wait_for("tx", timeout=0)]
        for call in calls:
            with pytest.raises(SimulatorError, match="^the simulator is closed$"):
                call()

    @pytest.mark.parametrize(
        "make, error, message",
        [
            (lambda tmp: Simulator(wlcsim=tmp / "nowhere"), SimulatorError, "not an executable"),
            (lambda tmp: Simulator({"no_such_key": 1}), SimulatorError, "exited with 65"),
            (lambda tmp: Simulator(tmp / "missing.json"), SimulatorError, "exited with 65"),
            (lambda tmp: Simulator(start_timeout=0), SimulatorError,
             "^wlcsim did not mount within 0 ms: "),
        ],
    )
    def test_start_up_failures_leave_nothing(self, private_tmp: Path,
                                             make: Callable[[Path], Simulator],
                                             error: type[Exception], message: str) -> None:
        require_fuse()
        with pytest.raises(error, match=message):
            make(private_tmp / "elsewhere")
        assert list(private_tmp.iterdir()) == []

    def test_no_fuse_device_is_its_own_error(self, private_tmp: Path,
                                             monkeypatch: pytest.MonkeyPatch) -> None:
        monkeypatch.setenv("WLCSIM_FUSE_DEVICE", str(private_tmp / "fuse"))
        with pytest.raises(FuseUnavailable, match="exited with 69"):
            Simulator()
        assert list(private_tmp.iterdir()) == []


class TestControl:
    def test_a_refused_command_raises_with_the_reason(self, wlcsim: Simulator) -> None:
        with pytest.raises(CommandRefused) as caught:
            wlcsim.control("fault no_such_fault")
        assert caught.value.command == "fault no_such_fault"
        assert caught.value.reason == "unknown fault 'no_such_fault'"
        assert "wlcsim: control: fault no_such_fault: unknown fault" in wlcsim.log()

    @pytest.mark.parametrize(
        "call, error, message",
        [
            (lambda s: s.reply(5, "aa"), TypeError,
             "payload must be bytes, not str (bytes.fromhex() reads hex text)"),
            (lambda s: s.reply(32, b"aa"), ValueError, "type must be 0..31, not 32"),
            (lambda s: s.reply("5", b"aa"), ValueError, "type must be 0..31 or \"*\", not '5'"),
            (lambda s: s.reply(5, bytes(256)), ValueError,
             "payload must be at most 255 bytes, not 256"),
            (lambda s: s.replies(5, b"\x01", "02"), TypeError,
             "payloads[1] must be bytes, not str (bytes.fromhex() reads hex text)"),
            (lambda s: s.auth_replies(b"\x01", 2), TypeError, "answers[1] must be bytes, not int"),
            (lambda s: s.set_raw("qiid", "01"), TypeError,
             "data must be bytes, not str (bytes.fromhex() reads hex text)"),
            (lambda s: s.delay_txdone(1.5), TypeError,
             "ms must be an integer 0..600000, not float 1.5"),
            (lambda s: s.delay_rxdone("abc"), TypeError,
             "ms must be an integer 0..600000, not str 'abc'"),
            (lambda s: s.delay_rxdone(600001), ValueError, "ms must be 0..600000, not 600001"),
            (lambda s: s.at(-1, "reset"), ValueError, "ms must be 0..3600000, not -1"),
            (lambda s: s.fault_times(True, "bad_crc"), TypeError,
             "times must be an integer 1..1000000, not bool True"),
            (lambda s: s.error_frame(256), ValueError, "code must be 0..255, not 256"),
            (lambda s: s.spurious("rxdone", 0), ValueError, "wakes must be 1..1000, not 0"),
            (lambda s: s.trailing_bytes("2"), TypeError,
             "count must be an integer 1..512, not str '2'"),
            (lambda s: s.wrong_type(40), ValueError, "type must be 0..31, not 40"),
        ],
    )
    def test_a_wrong_argument_names_itself_and_what_it_takes(
        self, wlcsim: Simulator, call: Callable[[Simulator], None], error: type[Exception],
        message: str
    ) -> None:
        mark = wlcsim.trace_mark()
        with pytest.raises(error) as caught:
            call(wlcsim)
        assert str(caught.value) == message
        assert wlcsim.trace("control", from_mark=mark) == []  # nothing was sent

    @pytest.mark.parametrize("command", ["", "clear\nreset"])
    def test_one_command_at_a_time(self, wlcsim: Simulator, command: str) -> None:
        with pytest.raises(ValueError):
            wlcsim.control(command)

    def test_state_follows_the_commands(self, wlcsim: Simulator) -> None:
        assert wlcsim.state.faults == ()
        wlcsim.refuse("txlen", "EBUSY")
        wlcsim.fault("bad_crc")
        wlcsim.delay_rxdone(40)
        state = wlcsim.state
        assert state.faults == ("refuse txlen EBUSY", "bad_crc")
        assert (state.delays.txdone_ms, state.delays.rxdone_ms) == (5, 40)
        wlcsim.clear("refuse", "txlen")
        assert wlcsim.state.faults == ("bad_crc",)
        wlcsim.reset()
        assert wlcsim.state.faults == () and wlcsim.state.delays.rxdone_ms == 10

    @pytest.mark.parametrize(
        "call, command",
        [
            (lambda s: s.fault("spurious_rxdone", 3), "fault spurious_rxdone 3"),
            (lambda s: s.spurious("txdone"), "fault spurious_txdone 1"),
            (lambda s: s.fault_once("refuse txlen EBUSY"), "fault once refuse txlen EBUSY"),
            (lambda s: s.fault_times(3, "bad_crc"), "fault times 3 bad_crc"),
            (lambda s: s.wrong_type(), "fault wrong_type"),
            (lambda s: s.wrong_type(7), "fault wrong_type 7"),
            (lambda s: s.trailing_bytes(), "fault trailing_bytes 2"),
            (lambda s: s.rxlen_excess(4), "fault rxlen_excess 4"),
            (lambda s: s.refuse("features", 22), "fault refuse features 22"),
            (lambda s: s.missing("stream"), "fault missing stream"),
            (lambda s: s.error_frame(0x20), "fault error_frame 32"),
            (lambda s: s.clear(), "clear"),
            (lambda s: s.set("alignment", "(12, -5)"), "set alignment (12, -5)"),
            (lambda s: s.set_raw("rxlen", b"3 "), "setraw rxlen 3320"),
            (lambda s: s.set_raw("rxlen", b""), "setraw rxlen"),
            (lambda s: s.notify("rxdone"), "notify rxdone"),
            (lambda s: s.delay_txdone(0), "delay txdone 0"),
            (lambda s: s.delay_rxdone(600000), "delay rxdone 600000"),
            (lambda s: s.reply(5, b"\xaa"), "reply 5 aa"),
            (lambda s: s.reply("*", b""), "reply * "),
            (lambda s: s.reply_echo(5), "reply 5 echo"),
            (lambda s: s.replies(7, b"\x01", b"\x02\x03"), "reply 7 01 0203"),
            (lambda s: s.replies(7, b""), "reply 7"),
            (lambda s: s.auth_replies(b"\x01", b"\x02\x03"), "auth_reply 01 0203"),
            (lambda s: s.auth_reply_echo(), "auth_reply echo"),
            (lambda s: s.at(1500, "missing txdone"), "at 1500ms missing txdone"),
            (lambda s: s.at_cancel(), "at cancel"),
            (lambda s: s.reset(), "reset"),
        ],
    )
    def test_typed_commands_are_accepted_as_written(self, wlcsim: Simulator,
                                                    call: Callable[[Simulator], None],
                                                    command: str) -> None:
        call(wlcsim)
        [event] = wlcsim.trace("control")
        assert (event["cmd"], event["ok"]) == (command.rstrip(), True)

    @pytest.mark.parametrize(
        "attr, directory",
        [("txlen", "wireless/device"), ("serial_number", "wireless"),
         ("battery/fan_level", "battery"), ("fan_level", "wireless/device")],
    )
    def test_set_raw_gives_exactly_the_bytes_at_the_attributes_path(
        self, wlcsim: Simulator, attr: str, directory: str
    ) -> None:
        wlcsim.set_raw(attr, b"\x31\x32")
        assert wlcsim.path(attr) == wlcsim.mount_point / directory / attr.split("/")[-1]
        assert wlcsim.path(attr).read_bytes() == b"12"
        assert wlcsim.read(attr) == "12"

    @pytest.mark.parametrize("options", [{"verbose": True}, {"args": ["--verbose"]}])
    def test_options_reach_the_command_line(self, private_tmp: Path,
                                            options: dict[str, Any]) -> None:
        require_fuse()
        with Simulator(**options) as sim:
            sim.clear()
            assert sim.log() == "wlcsim: control: clear\n"

    def test_state_shows_the_reply_lists(self, wlcsim: Simulator) -> None:
        wlcsim.replies(5, b"\xaa", b"\xbb\xcc")
        wlcsim.auth_replies(b"\x01")
        state = wlcsim.state
        assert state.replies == {"5": ReplyList((b"\xaa", b"\xbb\xcc"), 0)}
        assert state.auth_replies == ReplyList((b"\x01",), 0)

    def test_a_timed_command_runs_no_earlier_than_asked(self, wlcsim: Simulator) -> None:
        wlcsim.at(300, "set alignment M2C")
        [pending] = wlcsim.state.timed
        assert pending.cmd == "set alignment M2C" and 0 < pending.in_ms <= 300
        wlcsim.wait_for("change", "alignment")
        assert wlcsim.read("alignment") == "M2C\n"
        asked, ran = wlcsim.trace("control")
        assert ran["cmd"] == "set alignment M2C" and ran.get("timed") is True
        assert ran.ts_ns - asked.ts_ns >= 300_000_000
        assert wlcsim.state.timed == ()

    def test_timed_commands_are_checked_at_once_and_can_be_cancelled(
        self, wlcsim: Simulator
    ) -> None:
        with pytest.raises(CommandRefused):
            wlcsim.at(100, "fault no_such_fault")
        wlcsim.at(60_000, "bad_crc")
        assert [t.cmd for t in wlcsim.state.timed] == ["fault bad_crc"]
        wlcsim.at_cancel()
        assert wlcsim.state.timed == ()

    def test_a_scenario_mapping_sets_the_start(self, private_tmp: Path) -> None:
        require_fuse()
        scenario = {"attributes": {"alignment": "75"}, "faults": ["bad_crc"]}
        with Simulator(scenario) as sim:
            assert (sim.dev_dir / "alignment").read_text() == "75\n"
            assert sim.state.faults == ("bad_crc",)
            sim.reset()  # back to the scenario, not to the defaults
            assert sim.state.faults == ("bad_crc",)


class TestTrace:
    def test_file_events_carry_their_attribute_and_bytes(self, wlcsim: Simulator) -> None:
        (wlcsim.dev_dir / "qiid").write_bytes(b"42")
        (wlcsim.dev_dir / "ptmc_id").read_bytes()
        writes = wlcsim.trace("write", "qiid")
        assert [(e.content, e["result"]) for e in writes] == [(b"42", 2)]
        assert wlcsim.writes("qiid") == [b"42"]
        reads = wlcsim.trace("read", "ptmc_id")
        assert reads[0].content == b"1234\n" and reads[0]["path"] == "wireless/device/ptmc_id"

    def test_a_mark_leaves_out_what_came_before(self, wlcsim: Simulator) -> None:
        wlcsim.read("qispec")
        mark = wlcsim.trace_mark()
        wlcsim.read("maxpower")
        # Only reads: a release may be traced after close() has returned.
        assert {e.attr for e in wlcsim.trace("read", from_mark=mark)} == {"maxpower"}
        assert wlcsim.trace("read", "qispec", from_mark=mark) == []
        assert wlcsim.trace("read", "qispec") != []

    def test_events_carry_their_line_in_the_file_from_any_mark(self, wlcsim: Simulator) -> None:
        wlcsim.read("qispec")
        mark = wlcsim.trace_mark()
        wlcsim.read("maxpower")
        waited = wlcsim.wait_for("read", "maxpower", mark)
        later = wlcsim.trace(from_mark=mark)
        whole = read_trace_file(wlcsim.trace_path).events  # read last: it has every line of later
        assert later and min(e.line for e in later) == mark + 1
        assert [(e.line, e.ts_ns, e.ev) for e in later] == [
            (e.line, e.ts_ns, e.ev) for e in whole if e.line > mark][:len(later)]
        assert (waited.line, waited.ts_ns) in [(e.line, e.ts_ns) for e in later]

    def test_wait_for_returns_the_first_event_or_says_why_none(self, private_tmp: Path) -> None:
        require_fuse()
        sim = Simulator()
        # One traced already is returned at once; one still to come when it is.
        mark = sim.trace_mark()
        sim.notify("alignment")
        assert sim.wait_for("change", "alignment", mark, timeout=0).attr == "alignment"
        later = sim.trace_mark()
        sim.at(30, "set ptmc_id 4321")
        change = sim.wait_for("change", from_mark=later)
        assert change.attr == "ptmc_id" and change.content == b"4321\n"

        with pytest.raises(TraceTimeout) as none:
            sim.wait_for("tx", timeout=0.05)
        assert str(none.value) == 'no "tx" event in the trace within 50 ms'
        with pytest.raises(TraceTimeout) as other:
            sim.wait_for("change", "txdone", later, timeout=0.02)
        assert str(other.value) == 'no "change" event on txdone in the trace within 20 ms'

        # A simulator that ended says so at once, not at the time-out.
        kill(sim)
        start = time.monotonic()
        with pytest.raises(TraceTimeout) as ended:
            sim.wait_for("tx", timeout=60)
        assert str(ended.value).startswith('no "tx" event in the trace: wlcsim ended first')
        assert time.monotonic() - start < 30
        assert sim.wait_for("change", "ptmc_id", later, timeout=0).content == b"4321\n"
        with pytest.raises(SimulatorError, match="exited with -9"):
            sim.close()

    def test_refused_stores_are_not_counted_as_writes(self, wlcsim: Simulator) -> None:
        wlcsim.refuse("qiid", "EIO")
        with pytest.raises(OSError):
            (wlcsim.dev_dir / "qiid").write_bytes(b"42")
        assert wlcsim.writes("qiid") == []
        assert wlcsim.trace("write", "qiid")[0]["error"] == "EIO"


class TestTables:
    def test_every_fault_name_is_a_fault_of_the_core_without_a_required_argument(self) -> None:
        arguments = {entry.name: entry.arguments for entry in fault_table()}
        for name in typing.get_args(FaultName):
            assert name in arguments
            assert all(word.startswith("[") for word in arguments[name].split()), name

    def test_quirks_are_named_and_described_and_take_no_arguments(self) -> None:
        quirks = quirk_table()
        assert quirks and all(q.name and q.about and q.arguments == "" for q in quirks)


class _MallocInfo(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]


def malloced_bytes() -> int:
    """The bytes malloc has handed out and not had back (glibc's mallinfo2)."""
    libc = ctypes.CDLL(None)
    if not hasattr(libc, "mallinfo2"):
        pytest.skip("no mallinfo2 in this C library: malloc's bytes in use cannot be measured")
    libc.mallinfo2.restype = _MallocInfo
    gc.collect()
    info = libc.mallinfo2()
    return int(info.uordblks + info.hblkhd)


class TestMemory:
    # A leak of what the core returns is some kilobytes a round (the log,
    # the state's JSON, a snapshot of the trace); the slack is for the
    # interpreter's own allocations.
    ROUNDS = 100
    SLACK = 64 * 1024

    def test_every_string_and_snapshot_of_the_core_is_freed(self, wlcsim: Simulator) -> None:
        for _ in range(20):
            wlcsim.set("alignment", "75")

        def round_() -> None:
            wlcsim.log(), wlcsim.state, wlcsim.trace(), wlcsim.path("txlen"), wlcsim.read("qispec")
            with pytest.raises(CommandRefused):
                wlcsim.control("fault no_such_fault")
            wlcsim.wait_for("control", timeout=0)
            parse_trace(wlcsim.trace_path.read_bytes())

        for _ in range(20):
            round_()
        before = malloced_bytes()
        for _ in range(self.ROUNDS):
            round_()
        assert malloced_bytes() - before < self.SLACK
