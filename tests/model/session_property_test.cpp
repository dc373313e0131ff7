// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Random sessions against the model: rapidcheck draws sequences of library
// calls and driver or pad behaviours, runs each through the simulator and
// compares every step with the model. A failing sequence is shrunk, and the
// shortest one is written to a file that the Replay case runs again without
// rapidcheck (the failure message gives the command).
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "session_runner.h"
#include "support/sim_harness.h"

namespace wlcmodel {
namespace {

// The one simulator of this process, mounted on first use.
wlctest::SimHarness &simulator() {
    static wlctest::SimHarness *sim = [] {
        auto *s = new wlctest::SimHarness;
        if (!s->start()) ADD_FAILURE() << s->error();
        return s;
    }();
    return *sim;
}

std::string payload(int length) {
    return *rc::gen::container<std::string>(static_cast<size_t>(length), rc::gen::arbitrary<char>());
}

Pad requestPad(Call call) {
    std::vector<Pad> pads = {
        Pad::Answer,     Pad::Answer,          Pad::Answer,        Pad::ErrorFrame,         Pad::WrongSeq,
        Pad::BadCrc,     Pad::ShortFrame,      Pad::RefuseBusy,    Pad::RefuseNotSupported, Pad::Spurious,
        Pad::NotReady,   Pad::MissingWpcReady, Pad::MissingRxdata, Pad::GoneAtTxlen,        Pad::GoneAtRxdone,
        Pad::GoneAtRxlen};
    // The bidirectional request waits 30 s for its answer: no late answer.
    if (call != Call::Bidi) {
        pads.push_back(Pad::Late);
        pads.push_back(Pad::GoneInWait);
    }
    if (call == Call::Auth) pads.push_back(Pad::MissingAuthtype);
    // Without stream an authentication message could go out framed after a
    // refused proprietary request: not modelled.
    if (call != Call::Auth) pads.push_back(Pad::MissingStream);
    return *rc::gen::elementOf(pads);
}

Op genOp() {
    Op op;
    op.call = *rc::gen::weightedElement<Call>({{5, Call::Prop},
                                               {3, Call::Bidi},
                                               {3, Call::Auth},
                                               {1, Call::Present},
                                               {1, Call::Info},
                                               {1, Call::QiId},
                                               {1, Call::Unbind},
                                               {2, Call::Bind},
                                               {1, Call::Reinit}});
    switch (op.call) {
    case Call::Prop:
    case Call::Bidi:
    case Call::Auth: {
        if (op.call == Call::Auth) {
            op.type = *rc::gen::inRange(24, 29);
        } else {
            // 31 is the error frame's type, which an echo would turn into an
            // error frame; 32 is out of range.
            op.type = *rc::gen::inRange(0, 32);
            if (op.type == 31) op.type = 32;
        }
        const int length = *rc::gen::weightedElement<int>({{6, *rc::gen::inRange(0, 5)}, {1, 125}, {1, 126}});
        op.payload = payload(op.call == Call::Auth && length > 125 ? 3 : length);
        op.capacity = *rc::gen::weightedElement<int>({{4, 255}, {1, *rc::gen::inRange(0, 6)}});
        op.timeoutMs = *rc::gen::element(40, 80, 150);
        op.pad = requestPad(op.call);
        if (op.pad == Pad::ErrorFrame) op.arg = *rc::gen::element(0, 5, 12, 200);
        if (op.pad == Pad::Spurious) op.arg = *rc::gen::inRange(1, 4);
        break;
    }
    case Call::Info: op.arg = *rc::gen::inRange(0, 6); break;
    case Call::QiId: op.arg = *rc::gen::inRange(0, 65536); break;
    case Call::Reinit: op.arg = *rc::gen::inRange(0, 2); break;
    default: break;
    }
    return op;
}

std::string reproducerPath() {
    const char *dir = std::getenv("WLC_PBT_OUT");
    std::string base = dir && *dir ? dir : ".";
    char cwd[4096];
    if (base[0] != '/' && getcwd(cwd, sizeof cwd)) base = std::string(cwd) + "/" + base;
    return base + "/session-failure.txt";
}

std::string selfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "wlcproto_session_model_tests";
}

RC_GTEST_PROP(SessionModel, RandomSessionsMatchTheModel, ()) {
    // Ranges here do not grow with rapidcheck's size: every run draws from
    // all of them (shrinking still takes each toward its smallest).
    const std::vector<Op> ops = *rc::gen::resize(100, rc::gen::mapcat(rc::gen::inRange(1, 13), [](int n) {
                                                     return rc::gen::container<std::vector<Op>>(
                                                         static_cast<size_t>(n), rc::gen::exec(genOp));
                                                 }));
    if (std::getenv("WLC_PBT_VERBOSE")) {
        std::cerr << "session of " << ops.size() << ":\n";
        for (const Op &op : ops)
            std::cerr << "  " << toLine(op) << "\n";
    }
    const std::string result = runSession(simulator(), ops);
    if (std::getenv("WLC_PBT_VERBOSE") && !result.empty()) std::cerr << "  failed: " << result << "\n";
    if (!result.empty()) {
        // Each failing run overwrites the file: the last one is the shortest.
        const std::string path = reproducerPath();
        writeSession(path, ops);
        RC_FAIL(result + "\nreplay without rapidcheck: WLC_PBT_REPLAY=" + path + " " + selfPath() +
                " --gtest_filter=SessionModel.Replay");
    }
}

// Sequences the random runs found, kept as they were shrunk.
TEST(SessionModel, FoundSequences) {
    const struct {
        const char *what;
        std::vector<std::string> lines;
    } cases[] = {
        {"an empty authentication message: no txdata write, the driver refuses txlen 0",
         {"auth type=25 payload= cap=255 timeout=80 pad=short_frame arg=0",
          "prop type=5 payload=01 cap=255 timeout=80 pad=answer arg=0"}},
        {"after an authentication message refused at txlen, a bidirectional request (which "
         "writes no stream) goes out on the authentication stream and comes back echoed",
         {"auth type=25 payload= cap=255 timeout=80 pad=refuse_busy arg=0",
          "bidi type=0 payload= cap=255 timeout=40 pad=short_frame arg=0",
          "auth type=26 payload=0a0b cap=255 timeout=80 pad=refuse_not_supported arg=0",
          "bidi type=7 payload=01 cap=255 timeout=40 pad=error_frame arg=5",
          "prop type=7 payload=01 cap=255 timeout=40 pad=wrong_seq arg=0"}},
        {"binding a bound driver keeps the stream an authentication message left",
         {"auth type=25 payload= cap=255 timeout=40 pad=spurious arg=1",
          "bind type=5 payload= cap=8 timeout=100 pad=answer arg=0",
          "bidi type=0 payload= cap=255 timeout=80 pad=error_frame arg=200"}},
        {"set up again with the device directory moved, then back",
         {"reinit type=5 payload= cap=8 timeout=100 pad=answer arg=1",
          "bidi type=0 payload= cap=255 timeout=150 pad=gone_at_txlen arg=0",
          "qiid type=5 payload= cap=8 timeout=100 pad=answer arg=7",
          "reinit type=5 payload= cap=8 timeout=100 pad=answer arg=0",
          "prop type=1 payload=02 cap=255 timeout=100 pad=answer arg=0"}},
        {"unbound in the receive wait, bound again: the sequence number goes on",
         {"prop type=5 payload=01 cap=255 timeout=400 pad=gone_in_wait arg=0",
          "prop type=5 payload=01 cap=255 timeout=100 pad=answer arg=0",
          "bind type=5 payload= cap=8 timeout=100 pad=answer arg=0",
          "auth type=27 payload=01 cap=255 timeout=400 pad=gone_in_wait arg=0",
          "bind type=5 payload= cap=8 timeout=100 pad=answer arg=0",
          "bidi type=5 payload=0102 cap=255 timeout=100 pad=answer arg=0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Op> ops;
        for (const std::string &line : c.lines) {
            Op op;
            ASSERT_TRUE(parseLine(line, &op)) << line;
            ops.push_back(op);
        }
        EXPECT_EQ(runSession(simulator(), ops), "");
    }
}

// A sequence written by a failed run, or by hand.
TEST(SessionModel, Replay) {
    const char *path = std::getenv("WLC_PBT_REPLAY");
    if (!path || !*path) GTEST_SKIP() << "WLC_PBT_REPLAY names no session file";
    std::vector<Op> ops;
    std::string error;
    ASSERT_TRUE(readSession(path, &ops, &error)) << error;
    EXPECT_EQ(runSession(simulator(), ops), "");
}

}  // namespace
}  // namespace wlcmodel

// How rapidcheck prints an operation in a counterexample.
namespace wlcmodel {
void showValue(const Op &op, std::ostream &os) { os << toLine(op); }
}  // namespace wlcmodel
