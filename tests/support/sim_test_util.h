// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Plain-syscall helpers for talking to simulated attributes, as the kernel
// interface gives them: one write call per store, reads from an offset,
// poll on POLLPRI | POLLERR.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The suite's shared helpers: bytes(), monotonicMs(), noticeLines().
#include "support/byte_string.h"
#include "support/log_lines.h"
#include "support/monotonic_time.h"
#include "support/sim_harness.h"

namespace wlctest {

// One write call of @p bytes; 0 on success, else the errno (or -1 for a
// short write).
int writeOnce(const std::string &path, const std::string &bytes);

// Content from @p offset with one pread of up to 4096 bytes.
std::string readAt(const std::string &path, off_t offset = 0);

// A frame as the tools' codec builds it (libs/wire, held to the library's
// framing by tests/facts).
std::string frame(uint8_t type, uint8_t sequence, const std::string &payload);
// The same frame as lowercase hex, as the trace shows bytes.
std::string frameHex(uint8_t type, uint8_t sequence, const std::string &payload);

struct RawExchange {
    int txlenErrno = 0;     // errno of the txlen write, 0 when accepted
    bool answered = false;  // rxdone rose within the wait
    std::string rxlen;
    std::string rxdata;
};

// Writes @p request to txdata and its length to txlen, then waits (at most
// @p waitMs) for rxdone to read '1', with poll.
RawExchange transmit(const SimHarness &sim, const std::string &request, int waitMs = 2000);

// Starts @p sim or fails the current test with the simulator's message.
#define START_SIM(sim, ...) ASSERT_TRUE((sim).start(__VA_ARGS__)) << (sim).error()

}  // namespace wlctest
