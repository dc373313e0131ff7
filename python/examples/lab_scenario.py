#!/usr/bin/env python3
# SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
# SPDX-License-Identifier: Apache-2.0

"""A pad scenario on the simulated driver, played through the library.

The charger is identified, the pad answers a request, the phone lies
misaligned and is moved into place, the pad falls silent (the request times
out and the channel is reset) and comes back, and finally refuses a request
with its own error code. Each step prints one line of the report.

    WLCPROTO_LIBRARY=build/src/libwlcproto_aidl-default.so \\
    WLCSIM_TESTBED_LIBRARY=build/libs/testbed/libwlcsim_testbed.so \\
        python3 python/examples/lab_scenario.py --wlcsim build/tools/wlcsim/wlcsim
"""

from __future__ import annotations

import argparse
import sys
from typing import Optional, Sequence

import wlcproto
from wlcproto import AlignmentState, InfoId
from wlcproto.sim import Simulator, SimulatorError

PAD_ANSWER = bytes.fromhex("0102aabb0501cc")  # items 0x01 = aabb, 0x05 = cc
REQUEST_TYPE = 0x05


def describe_alignment(alignment: wlcproto.Alignment) -> str:
    text = alignment.state.name
    if alignment.percentage != -1:
        text += f", {alignment.percentage} %"
    if alignment.state == AlignmentState.OK and alignment.x_offset != -1:
        text += f", offset x={alignment.x_offset} y={alignment.y_offset}"
    return text


def play(sim: Simulator) -> list[str]:
    report = []
    wlcproto.init(**sim.dirs)

    presence = wlcproto.is_device_present()
    report.append(f"charger: serial 0x{presence.value:08x} type 0x{presence.type:02x}, "
                  f"manufacturer 0x{wlcproto.get_ptmc():04x}")
    report.append("capabilities: " + ", ".join(
        f"{info.name.lower()} {wlcproto.get_wlc_info(info)}" for info in InfoId))

    sim.reply(REQUEST_TYPE, PAD_ANSWER)
    answer = wlcproto.send_prop_request(REQUEST_TYPE, b"\x01\x02", 1000)
    item = wlcproto.get_packet_tlv(answer, 0x05)
    report.append(f"request 0x{REQUEST_TYPE:02x}: answer {answer.hex()}, item 0x05 = {item.hex()}")

    for reading in ("M2C", "(12,-5)", "80"):
        sim.set("alignment", reading)
        report.append(f'alignment "{reading}": {describe_alignment(wlcproto.get_wlc_alignment())}')

    # The pad misses one answer, then answers again by itself.
    sim.fault_once("rxdone_never")
    try:
        wlcproto.send_prop_request(REQUEST_TYPE, b"\x01\x02", 200)
        report.append(f"request 0x{REQUEST_TYPE:02x} with the pad silent: answered")
    except wlcproto.WlcError as error:
        report.append(f"request 0x{REQUEST_TYPE:02x} with the pad silent: {error.name} "
                      f"({error.status}), channel resets {sim.state.counters.ccresets}")

    answer = wlcproto.send_prop_request(REQUEST_TYPE, b"\x01\x02", 1000)
    report.append(f"request 0x{REQUEST_TYPE:02x} after recovery: answer {answer.hex()}")

    sim.error_frame(0x20)
    try:
        wlcproto.send_prop_request(0x06, b"", 1000)
        report.append("request 0x06: answered")
    except wlcproto.WlcError as error:
        report.append(f"request 0x06 refused by the pad: {error.name} ({error.status})")

    counters = sim.state.counters
    report.append(f"simulator: {counters.transmissions} transmissions, {counters.answers} "
                  f"answers, {counters.ccresets} channel reset(s)")
    return report


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wlcsim", metavar="PATH",
                        help="the simulator binary (default: $WLCSIM, then PATH)")
    args = parser.parse_args(argv)
    try:
        with Simulator(wlcsim=args.wlcsim) as sim:
            report = play(sim)
    except (SimulatorError, wlcproto.LibraryNotFoundError) as error:
        print(f"lab_scenario: {error}", file=sys.stderr)
        return 1
    print("\n".join(report))
    return 0


if __name__ == "__main__":
    sys.exit(main())
