// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Helpers for cases that run whole exchanges over plain files: byte strings,
// answer frames, a staged answer, and probes of the module state that a
// request leaves behind (sequence counter, pacing deadline).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/byte_string.h"
#include "support/driver_dir.h"
#include "support/log_capture.h"
#include "support/monotonic_time.h"

namespace wlctest {

// A request that has to sleep out the 250 ms pacing gap cannot end sooner
// than this after the answer that set the deadline was read (the deadline
// is kept in whole milliseconds; the rest is slack for the clock readings).
// Measure it from before the call that reads that answer: its return may
// come late on a loaded machine or under emulation.
constexpr double kPacedAtLeastMs = 240;
// A request that does not sleep ends well within this; it stays far below
// the gap so that a loaded machine does not make it fail.
constexpr double kUnpacedBelowMs = 200;

// An answer frame: header (type, sequence), length, payload, CRC.
std::string answerFrame(uint8_t sequence, uint8_t type, const std::string &payload);

// Stages a complete exchange on plain files: txdone and rxdone read "1",
// rxlen announces @p answer's size in decimal and rxdata holds it.
void stageAnswer(const DriverDir &driver, const std::string &answer);

// Expected log lines may name a device attribute as "@name"; this spells
// out its path in @p driver.
std::vector<std::string> withPaths(const DriverDir &driver, const std::vector<std::string> &lines);

// The warning and error lines logged so far, in order.
std::vector<std::string> problems(const LogCapture &log);

// How long the pacing wait sleeps right now: runs waitForNextRequest() and
// returns its duration in milliseconds.
double pacingWaitMs();

// The sequence number the next frame would carry. Builds (and so uses up)
// one frame, which also logs its header line.
int nextFrameSequence();

}  // namespace wlctest
