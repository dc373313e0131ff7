#!/usr/bin/env python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the cases of the unit and integration tests, in each target's
input format (see the comment at the top of each *_fuzzer.cpp). Run it again
after changing an input format; the files are committed.
"""

from __future__ import annotations

import os
import shutil
import sys


def crc8(data: bytes, crc: int = 0xFF) -> int:
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def frame(type_: int, seq: int, payload: bytes, fix_crc: bool = True) -> bytes:
    head = bytes([(seq << 5) | type_, len(payload)]) + bytes(payload)
    return head + bytes([crc8(head) if fix_crc else crc8(head) ^ 0xFF])


# --- answer frame: mode byte (bits 2..0 sequence, bit 3 round trip), frame
ANSWER_FRAME = {
    "good": b"\x01" + bytes.fromhex("2503aabbccf7"),
    "good_trailing": b"\x01" + bytes.fromhex("2503aabbccf7eeee"),
    "empty_payload": b"\x01" + frame(5, 1, b""),
    "seq0_empty": b"\x00" + bytes.fromhex("0300e8"),
    "error_code5": b"\x01" + bytes.fromhex("3f010583"),
    "error_code0": b"\x01" + bytes.fromhex("3f010098"),
    "error_no_code": b"\x01" + frame(31, 1, b""),
    "short2": b"\x01" + bytes.fromhex("2502"),
    "short1": b"\x01" + b"\x25",
    "wrong_seq": b"\x02" + bytes.fromhex("2503aabbccf7"),
    "wrong_seq_bad_len": b"\x02" + bytes.fromhex("2509aabbccf7"),
    "bad_crc": b"\x01" + frame(5, 1, b"\xaa\xbb\xcc", fix_crc=False),
    "datalen_incorrect": b"\x01" + bytes.fromhex("2505aabbccf7"),
    "max_payload": b"\x01" + frame(5, 1, bytes(range(255))),
    "round_trip": b"\x08\x05\x01\x02",
    "round_trip_empty": b"\x08\x03",
    "round_trip_error_type": b"\x08\x1f\x07",
    "round_trip_type32": b"\x08\x20\x01",
    "round_trip_125": b"\x08\x05" + bytes(range(125)),
    "round_trip_126": b"\x08\x05" + bytes(range(126)),
}

# --- TLV: tag byte, then the items
TLV = {
    "found_last": b"\x05" + bytes.fromhex("0102aabb0501cc"),
    "found_first": b"\x01" + bytes.fromhex("0102aabb0501cc"),
    "absent": b"\x07" + bytes.fromhex("0102aabb0501cc"),
    "zero_length": b"\x09" + bytes.fromhex("0900"),
    "runs_past": b"\x05" + bytes.fromhex("0504aa"),
    "second_runs_past": b"\x05" + bytes.fromhex("010005" "03aa"),
    "skip_past_end": b"\x05" + bytes.fromhex("01090500"),
    "first_wins": b"\x05" + bytes.fromhex("050111050122"),
    "empty": b"\x05",
    "tail_tag": b"\x05" + bytes.fromhex("010005"),
    "tail_other": b"\x05" + bytes.fromhex("010007"),
}

# --- attributes: records [field][length][bytes]
ATTRS = ["rxdata", "txdata", "rxlen", "txlen", "rxdone", "txdone", "stream",
         "serial_number", "alignment", "fan_level", "authtype", "features",
         "wpc_ready", "ccreset", "authstart", "ptmc_id", "compatibility",
         "qispec", "fwupdate_data", "qiid", "maxpower", "negopower",
         "txlimitreason"]
ABSENT, DIRECTORY, OPS, POLL = 23, 24, 25, 26

OP = {name: 1 << i for i, name in enumerate(
    ["prop", "bidi", "auth", "authstart", "present", "ptmc", "alignment",
     "getfeature", "setfeature", "info", "fan", "qiid", "fwupdate"])}
ALL_OPS = 0x1FFF
FIX_SEQ, FIX_CRC, LONG_AUTH, NULL_DATA = 1, 2, 4, 8
STEP_TIMEOUT, STEP_WAKE, STEP_EINTR, STEP_RAISE, STEP_FAIL = range(5)


def rec(field: int | str, data: bytes | str) -> bytes:
    if isinstance(field, str):
        field = ATTRS.index(field)
    if isinstance(data, str):
        data = data.encode()
    assert len(data) < 256
    return bytes([field, len(data)]) + data


def mask(*names: str) -> bytes:
    bits = 0
    for name in names:
        bits |= 1 << ATTRS.index(name)
    return rec(ABSENT, bits.to_bytes(3, "little"))


def dirs(*names: str) -> bytes:
    bits = 0
    for name in names:
        bits |= 1 << ATTRS.index(name)
    return rec(DIRECTORY, bits.to_bytes(3, "little"))


def ops(mask_: int = ALL_OPS, type_: int = 5, timeout: int = 10, capacity: int = 1024,
        fix: int = FIX_SEQ | FIX_CRC, auth: int = 0, payload: bytes = b"\x01\x02") -> bytes:
    body = bytes([mask_ & 0xFF, mask_ >> 8, type_, timeout & 0xFF]) + \
        capacity.to_bytes(2, "little") + bytes([fix, auth]) + bytes(payload)
    return rec(OPS, body)


def poll(*steps: int) -> bytes:
    return rec(POLL, bytes(steps))


REQ = OP["prop"] | OP["bidi"] | OP["auth"]
ATTRIBUTES = {
    "defaults": b"",
    "rxlen_zero": rec("rxlen", "0\n"),
    "rxlen_nodigits": rec("rxlen", "n/a\n"),
    "rxlen_65536": rec("rxlen", "65536\n"),
    "rxlen_65537": rec("rxlen", "65537\n"),
    "rxlen_blanks": rec("rxlen", "  6\n"),
    "rxlen_over_capacity": rec("rxlen", "1025\n"),
    "rxlen_excess": rec("rxlen", "7\n"),
    "rxlen_empty": rec("rxlen", ""),
    "rxlen_long": rec("rxlen", "00000000000000000000006\n"),
    "answer_error_code5": rec("rxdata", bytes.fromhex("1f010500")),
    "answer_error_code0": rec("rxdata", bytes.fromhex("1f010000")),
    "answer_error_no_code": rec("rxdata", bytes.fromhex("1f0000")),
    "answer_bad_crc": rec("rxdata", frame(5, 0, b"\xaa", fix_crc=False)) + ops(fix=FIX_SEQ),
    "answer_wrong_seq": rec("rxdata", frame(5, 7, b"\xaa")) + ops(fix=0),
    "answer_bad_length": rec("rxdata", bytes.fromhex("0504aabbcc00")),
    "answer_trailing": rec("rxdata", bytes.fromhex("0503aabbcc00eeee")),
    "answer_short": rec("rxdata", b"\x05\x00"),
    "answer_big": rec("rxdata", frame(5, 0, bytes(200))),
    "capacity_exact": ops(capacity=3),
    "capacity_short": ops(capacity=2),
    "capacity_zero": ops(capacity=0),
    "no_response": ops(capacity=0x4000 | 1024),
    "no_response_length": ops(capacity=0x8000 | 1024),
    "type32": ops(type_=32),
    "error_type_request": ops(type_=31),
    "payload_125": ops(payload=bytes(range(125))),
    "payload_126": ops(payload=bytes(range(126))),
    "payload_null": ops(fix=FIX_SEQ | FIX_CRC | NULL_DATA),
    "payload_empty": ops(payload=b""),
    "auth_type24": ops(mask_=OP["auth"], auth=3),
    "auth_type119": ops(mask_=OP["auth"], auth=4),
    "auth_type27": ops(mask_=OP["auth"], auth=2),
    "auth_long": ops(mask_=OP["auth"], fix=LONG_AUTH),
    "auth_capacity_short": ops(mask_=OP["auth"], capacity=5),
    "auth_no_authtype": mask("authtype") + ops(mask_=OP["auth"]),
    "auth_authtype_dir": dirs("authtype") + ops(mask_=OP["auth"]),
    "wpc_not_ready": rec("wpc_ready", "0\n"),
    "wpc_empty": rec("wpc_ready", ""),
    "wpc_Y": rec("wpc_ready", "Y"),
    "wpc_missing": mask("wpc_ready"),
    "no_stream": mask("stream"),
    "stream_dir": dirs("stream"),
    "no_rxdata": mask("rxdata"),
    "txdata_dir": dirs("txdata"),
    "txlen_dir": dirs("txlen"),
    "rxlen_dir": dirs("rxlen"),
    "rxdata_dir": dirs("rxdata"),
    "txdone_timeout": rec("txdone", "0\n") + ops(mask_=REQ, timeout=1),
    "rxdone_timeout": rec("rxdone", "0\n") + ops(mask_=REQ, timeout=1),
    "rxdone_timeout_no_ccreset": rec("rxdone", "0\n") + mask("ccreset") + ops(mask_=REQ),
    "rxdone_timeout_ccreset_dir": rec("rxdone", "0\n") + dirs("ccreset") + ops(mask_=REQ),
    "txdone_raise": rec("txdone", "0\n") + poll(STEP_RAISE),
    "rxdone_wake_then_raise": rec("rxdone", "0\n") + poll(STEP_WAKE, STEP_WAKE, STEP_RAISE) + ops(mask_=REQ),
    "rxdone_eintr": rec("rxdone", "0\n") + poll(STEP_EINTR, STEP_RAISE) + ops(mask_=REQ),
    "rxdone_poll_fails": rec("rxdone", "0\n") + poll(STEP_FAIL) + ops(mask_=REQ),
    "done_flags_missing": mask("txdone", "rxdone"),
    "done_flag_empty": rec("rxdone", "") + poll(STEP_RAISE),
    "done_flag_11": rec("txdone", "11\n"),
    "serial_null": rec("serial_number", "(null)\n"),
    "serial_null_more": rec("serial_number", "(null)x\n"),
    "serial_empty": rec("serial_number", ""),
    "serial_zero": rec("serial_number", "0\n"),
    "serial_letters": rec("serial_number", "zzzz\n"),
    "serial_long": rec("serial_number", "123456789abcdef0\n"),
    "serial_no_newline": rec("serial_number", "12345678"),
    "serial_missing": mask("serial_number") + ops(mask_=OP["present"] | OP["setfeature"]),
    "ptmc_null": rec("ptmc_id", "(null)\n"),
    "ptmc_empty": rec("ptmc_id", ""),
    "ptmc_dir": dirs("ptmc_id"),
    "alignment_75": rec("alignment", "75\n"),
    "alignment_300": rec("alignment", "300\n"),
    "alignment_200": rec("alignment", "200\n"),
    "alignment_pair": rec("alignment", "(12,-5)\n"),
    "alignment_pair_empty_x": rec("alignment", "(,7)\n"),
    "alignment_pair_bad": rec("alignment", "(12;5)\n"),
    "alignment_minus1": rec("alignment", "-1\n"),
    "alignment_minus12": rec("alignment", "-12\n"),
    "alignment_minus5": rec("alignment", "-5\n"),
    "alignment_dots": rec("alignment", "...\n"),
    "alignment_not_utf8": rec("alignment", b"\xff\xfe\n"),
    "alignment_m2c": rec("alignment", "M2Cxx\n"),
    "alignment_m2": rec("alignment", "M2\n"),
    "alignment_newline": rec("alignment", "\n"),
    "alignment_empty": rec("alignment", ""),
    "alignment_long": rec("alignment", "(123456789012345678,1)\n"),
    "alignment_missing": mask("alignment"),
    "alignment_dir": dirs("alignment"),
    "features_many": rec("features", "junk\n11:2\n10:5\n10:6\n"),
    "features_long_line": rec("features", "0123456789abcdef:1234\n10:7\n"),
    "features_missing": mask("features"),
    "features_dir": dirs("features"),
    "features_empty": rec("features", ""),
    "set_feature": ops(mask_=OP["setfeature"], payload=bytes(range(16))),
    "info_negative": rec("qispec", "-20\n") + rec("maxpower", "12abc\n") +
    rec("negopower", "abc\n") + rec("txlimitreason", "\n") + rec("compatibility", ""),
    "info_huge": rec("qispec", "99999999999999999999\n") + rec("maxpower", "-99999999999\n"),
    "info_missing": mask("qispec", "txlimitreason"),
    "info_dir": dirs("maxpower"),
    "fan_3": rec("fan_level", "3\n"),
    "fan_x": rec("fan_level", "x\n"),
    "fan_empty": rec("fan_level", ""),
    "fan_missing": mask("fan_level"),
    "fan_dir": dirs("fan_level"),
    "authstart_dir": dirs("authstart"),
    "authstart_missing": mask("authstart"),
    "qiid_missing": mask("qiid") + ops(mask_=OP["qiid"], payload=b"\x34\x12"),
    "qiid_dir": dirs("qiid"),
    "fwupdate_long": ops(mask_=OP["fwupdate"], type_=1,
                         payload=bytes([1, 2, 3, 4, 5, 6, 100, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF])),
    "fwupdate_dir": dirs("fwupdate_data") + ops(mask_=OP["fwupdate"]),
    "everything_missing": rec(ABSENT, b"\xff\xff\x7f"),
    "everything_dir": rec(DIRECTORY, b"\xff\xff\x7f"),
}

# Capture texts: every line shape of the strace command in the wlcsim README
# and a short wlcsim trace.
_DEV = "/sys/class/power_supply/wireless/device/"


def _xx(text: str) -> str:
    return "".join("\\x%02x" % b for b in text.encode())


def _fd(n: int, attr: str) -> str:
    return f"{n}<{_xx(_DEV + attr)}>"


CAPTURE_LOG = {
    "strace_request": "\n".join([
        f'412 10:00:00.100000 openat(AT_FDCWD</>, "{_xx(_DEV + "txlen")}", O_WRONLY|O_CREAT|O_TRUNC, 0666) = {_fd(3, "txlen")} <0.000135>',
        f'412 10:00:00.100200 write({_fd(3, "txlen")}, "\\x35", 1) = -1 EBUSY (Device or resource busy) <0.000140>',
        f'412 10:00:00.100400 close({_fd(3, "txlen")}) = 0 <0.000021>',
        f'412 10:00:00.100500 openat(AT_FDCWD, "{_xx(_DEV + "rxdata")}", O_RDONLY) = -1 ENOENT (No such file or directory) <0.000018>',
        f'412 10:00:00.100600 read({_fd(4, "txdone")}, "\\x30", 1) = 1 <0.000047>',
        f'412 10:00:00.100700 poll([{{fd={_fd(4, "txdone")}, events=POLLPRI|POLLERR}}], 1, 30000) = 1 ([{{fd=4, revents=POLLPRI|POLLERR}}]) <0.004903>',
        f'412 10:00:00.105700 poll([{{fd={_fd(4, "rxdone")}, events=POLLPRI|POLLERR}}], 1, 5000) = 0 (Timeout) <5.000100>',
        f'412 10:00:05.200000 lseek({_fd(4, "rxdone")}, 0, SEEK_SET) = 0',
        f'412 10:00:05.200100 pread64({_fd(4, "alignment")}, "OK\\n", 4096, 0) = 3',
        "412 10:00:05.300000 --- SIGALRM {si_signo=SIGALRM, si_code=SI_KERNEL} ---",
        "412 10:00:05.400000 +++ exited with 0 +++",
        "",
    ]).encode(),
    "strace_resumed": "\n".join([
        f'[pid   100] 23:59:59.990000 ppoll([{{fd={_fd(3, "rxdone")}, events=POLLPRI}}], 1, {{tv_sec=5, tv_nsec=0}}, NULL, 8 <unfinished ...>',
        '[pid   200] 23:59:59.995000 read(4</sys/class/power_supply/battery/fan_level>, "1\\n", 4096) = 2',
        "[pid   100] 00:00:00.004000 <... ppoll resumed>) = ? ERESTART_RESTARTBLOCK (Interrupted by signal) <0.014000>",
        "1700000000.250000 read(3, 0x7ffc8e1c2a40, 4096) = -1 EIO (Input/output error)",
        "",
    ]).encode(),
    "wlcsim_trace": b"\n".join([
        b'{"ts_ns":1000,"ev":"open","path":"wireless/device/txdone","attr":"txdone","mode":"r","fh":6,"pid":77}',
        b'{"ts_ns":2000,"ev":"read","path":"wireless/device/txdone","attr":"txdone","fh":6,"offset":0,"size":1,"hex":"30","data":"0","pid":77}',
        b'{"ts_ns":3000,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":6,"changed":false,"revents":325,"pid":77}',
        b'{"ts_ns":7100,"ev":"wake","path":"wireless/device/txdone","attr":"txdone","fh":6}',
        b'{"ts_ns":7200,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":6,"changed":true,"revents":335,"pid":77}',
        b'{"ts_ns":7300,"ev":"release","path":"wireless/device/txdone","attr":"txdone","fh":6}',
        b'{"ts_ns":8000,"ev":"write","path":"wireless/device/txlen","attr":"txlen","fh":7,"offset":0,"hex":"35","data":"5","error":"EBUSY","pid":77}',
        b'{"ts_ns":9500,"ev":"lookup","path":"wireless/device/rxdata","attr":"rxdata","error":"ENOENT","pid":77}',
        b'',
    ]),
    # Inputs that broke a tool: times and numbers that are no time (a float
    # that overflowed a conversion, 2^64-1, negative), time going backwards,
    # text that is not UTF-8, random bytes.
    "wlcsim_trace_hostile_numbers": b"\n".join([
        b'{"ts_ns":1e300,"ev":"write","path":"wireless/device/txlen","attr":"txlen","fh":7,"offset":0,"hex":"35","result":1}',
        b'{"ts_ns":18446744073709551615,"ev":"write","path":"wireless/device/txlen","attr":"txlen","fh":7,"offset":0,"hex":"35","result":1}',
        b'{"ts_ns":-5,"ev":"write","path":"wireless/device/txlen","attr":"txlen","fh":7,"offset":0,"hex":"35","result":1}',
        b'{"ts_ns":9000,"ev":"open","path":"wireless/device/txdone","attr":"txdone","mode":"r","fh":1e300,"pid":99999999999}',
        b'{"ts_ns":4000,"ev":"read","path":"wireless/device/txdone","attr":"txdone","fh":6,"offset":-1e300,"size":1,"hex":"31","data":"1"}',
        b'',
    ]),
    "wlcsim_trace_invalid_utf8": b"\n".join([
        b'{"ts_ns":1000,"ev":"control","cmd":"at 100s set alignment \xff\xfe","ok":true}',
        b'{"ts_ns":2000,"ev":"write","path":"wireless/device/\xc3(","attr":"txlen\xff","fh":7,"offset":0,"hex":"35","result":1}',
        b'',
    ]),
    "strace_invalid_utf8_path": "\n".join([
        f'412 10:00:00.100000 openat(AT_FDCWD, "{_DEV}txlen", O_WRONLY) = 3<{_DEV}\xff\xfe>',
        f'412 10:00:00.100200 write(3<{_DEV}txlen>, "\\xff\\xfe", 2) = -1 E\xff (x) <0.000140>',
        f'412 09:00:00.000000 read(3<{_DEV}txlen>, "1", 1) = 1',
        "",
    ]).encode("latin-1"),
    "random_bytes": bytes((i * 151 + 17) % 256 for i in range(512)),
}

TARGETS = {
    "fuzz_answer_frame": ANSWER_FRAME,
    "fuzz_tlv": TLV,
    "fuzz_attributes": ATTRIBUTES,
    "fuzz_capture_log": CAPTURE_LOG,
}


def main() -> None:
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target, seeds in TARGETS.items():
        directory = os.path.join(root, target)
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        for name, data in seeds.items():
            with open(os.path.join(directory, name), "wb") as out:
                out.write(data)
        print(f"{target}: {len(seeds)} seeds", file=sys.stderr)


if __name__ == "__main__":
    main()
