// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The decoder of one wlcsim trace line: what is no event, what each kind
// carries, and keys of the wrong type read as absent.
#include <gtest/gtest.h>

#include <string>

#include "capture_log.h"
#include "trace_line_cases.h"
#include "trace_record.h"

namespace {

using capture::TraceEventKind;
using capture::TraceRecord;

// The literals are joined at compile time into one JSON line without a newline. Two tests rely on
// its values, so a change here has to be carried into their expectations.
const char kWrite[] = R"({"ts_ns":7,"ev":"write","path":"wireless/device/txlen","attr":"txlen","fh":1,)"
                      R"("offset":0,"hex":"35","data":"5","result":1,"pid":42})";

// Each line is tried twice: alone in the decoder, and as part of one long capture, so that the
// decoder and the capture reader must agree on what is no event.
TEST(TraceRecord, LinesThatAreNoEventAreRefusedWholeAndCounted) {
    std::string capture = std::string(kWrite) + "\n";
    // Starts at 1 for the good write already in the text.
    size_t lines = 1;
    for (const auto &c : capturetest::kUnreadableTraceLines) {
        SCOPED_TRACE(c.why);
        TraceRecord out;
        // A marker that a refused line must leave in place, which shows that the decoder does not
        // hand out a half-filled record.
        out.ev = "untouched";
        EXPECT_FALSE(capture::parseTraceRecord(c.line, &out));
        EXPECT_EQ(out.ev, "untouched");
        capture += std::string(c.line) + "\n";
        ++lines;
    }
    // The local string has the same name as the namespace. This compiles because a name before ::
    // is looked up only among namespaces, types and templates.
    const capture::Capture got = capture::parseCapture(capture);
    EXPECT_EQ(got.format, capture::CaptureFormat::WlcsimTrace);
    EXPECT_EQ(got.lines, lines);
    // Only the first line is good: with the table's 25 entries, lines ends at 26 and 25 are
    // skipped.
    EXPECT_EQ(got.skippedLines, lines - 1);
    ASSERT_EQ(got.steps.size(), 1u);
    EXPECT_EQ(got.steps[0].bytes, "5");
}

TEST(TraceRecord, DecodesEveryKindWithItsFields) {
    TraceRecord r;
    ASSERT_TRUE(capture::parseTraceRecord(kWrite, &r));
    EXPECT_EQ(r.kind, TraceEventKind::Write);
    EXPECT_EQ(r.tsNs, 7);
    EXPECT_EQ(r.pid, 42);
    EXPECT_EQ(r.path, "wireless/device/txlen");
    EXPECT_EQ(r.attr, "txlen");
    EXPECT_EQ(r.fh, 1);
    EXPECT_EQ(r.offset, 0);
    // Set because the line has a hex key. It tells an event without bytes from one whose bytes are
    // empty.
    EXPECT_TRUE(r.hasBytes);
    // Decoded from the hex digits 35, the character '5'; data is a separate key and is compared on
    // its own below.
    EXPECT_EQ(r.bytes, "5");
    EXPECT_EQ(r.data, "5");
    EXPECT_EQ(r.result, 1);

    // The checks after the loop pick rows by index (7, 8, 12, 13 and 14), so a new row belongs at
    // the end, or those indexes must move with it.
    const struct {
        const char *line;
        TraceEventKind kind;
    } kinds[] = {
        {R"({"ts_ns":1,"ev":"lookup","path":"wireless/device/stream","error":"ENOENT"})",
         TraceEventKind::Lookup},
        {R"({"ts_ns":1,"ev":"open","attr":"txlen","mode":"w","fh":3})", TraceEventKind::Open},
        {R"({"ts_ns":1,"ev":"read","attr":"rxdata","fh":3,"offset":0,"hex":""})", TraceEventKind::Read},
        {R"({"ts_ns":1,"ev":"poll","attr":"txdone","fh":3,"changed":false})", TraceEventKind::Poll},
        {R"({"ts_ns":1,"ev":"release","attr":"txdone","fh":3})", TraceEventKind::Release},
        {R"({"ts_ns":1,"ev":"change","attr":"txdone","hex":"31","spurious":false})", TraceEventKind::Change},
        {R"({"ts_ns":1,"ev":"wake","attr":"txdone","fh":3})", TraceEventKind::Wake},
        {R"({"ts_ns":1,"ev":"tx","mode":"framed","hex":"250201029c"})", TraceEventKind::Transmit},
        {R"({"ts_ns":1,"ev":"pad","what":"answer","hex":"2501"})", TraceEventKind::Pad},
        {R"({"ts_ns":1,"ev":"ccreset"})", TraceEventKind::ChannelReset},
        {R"({"ts_ns":1,"ev":"unbind","cause":"control","dropped_fh":[3]})", TraceEventKind::Unbind},
        {R"({"ts_ns":1,"ev":"bind"})", TraceEventKind::Bind},
        {R"({"ts_ns":1,"ev":"control","cmd":"fault bogus","ok":false,"error":"unknown fault"})",
         TraceEventKind::Control},
        {R"({"ts_ns":1,"ev":"divergence","step":3,"line":9,"expected":"read txdone","got":"read rxdone"})",
         TraceEventKind::Divergence},
        {R"({"ts_ns":1,"ev":"something_new","x":1})", TraceEventKind::Other},
    };
    for (const auto &c : kinds) {
        SCOPED_TRACE(c.line);
        TraceRecord k;
        ASSERT_TRUE(capture::parseTraceRecord(c.line, &k));
        // An unknown ev is still an event: it is accepted with the kind Other, unlike an empty or
        // missing one.
        EXPECT_EQ(k.kind, c.kind);
    }

    // The record is used again without being cleared. It still holds fh 1 from the write above, so
    // the check for -1 below also shows that old values do not survive a new line.
    ASSERT_TRUE(capture::parseTraceRecord(kinds[7].line, &r));
    // The same key gives the access mode on an open event and the framing on a tx event.
    EXPECT_EQ(r.mode, "framed");
    // Ten hex digits give five bytes, the last of them, 0x9c, outside ASCII.
    EXPECT_EQ(r.bytes, std::string("\x25\x02\x01\x02\x9c", 5));
    EXPECT_EQ(r.fh, -1) << "a driver event has no open file";
    ASSERT_TRUE(capture::parseTraceRecord(kinds[8].line, &r));
    EXPECT_EQ(r.what, "answer");
    ASSERT_TRUE(capture::parseTraceRecord(kinds[12].line, &r));
    EXPECT_EQ(r.cmd, "fault bogus");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "unknown fault");
    ASSERT_TRUE(capture::parseTraceRecord(kinds[13].line, &r));
    EXPECT_EQ(r.step, 3);
    // This is the number inside the event, not the position of the event in the trace.
    EXPECT_EQ(r.line, 9);
    EXPECT_EQ(r.expected, "read txdone");
    EXPECT_EQ(r.got, "read rxdone");
    ASSERT_TRUE(capture::parseTraceRecord(kinds[14].line, &r));
    // The name is kept as text, so that a reader can still tell apart events that share the kind
    // Other.
    EXPECT_EQ(r.ev, "something_new");
}

// A key the record keeps holds its type or the line is no event; a pid of
// 0 or less is one the simulator did not know; the largest values that fit
// are read as they are.
TEST(TraceRecord, KeysOfTheirTypeAreReadAndPidsBelowOneAreUnknown) {
    const struct {
        const char *line;
        int pid;
        long long fh;
        // Tells a given offset from an absent one. The first row gives -1, which is a value like
        // any other and counts as present.
        bool hasOffset;
        // Here -1 stands both for a result of -1 in the line and for no result at all, as the
        // first and second rows show.
        long long result;
        bool ok;
    } cases[] = {
        {R"({"ts_ns":1,"ev":"write","pid":-3,"fh":-1,"offset":-1,"result":-1})", 0, -1, true, -1, true},
        {R"({"ts_ns":1,"ev":"control","pid":2147483647,"fh":9223372036854775807,"ok":true})", 2147483647,
         9223372036854775807LL, false, -1, true},
        {R"({"ts_ns":1,"ev":"control","ok":false,"result":0})", 0, -1, false, 0, false},
        {R"({"ts_ns":1,"ev":"unbind","cause":7,"dropped_fh":[1.5],"size":"x"})", 0, -1, false, -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        TraceRecord r;
        // In the last row cause, dropped_fh and size have unusual types and the line is still
        // accepted, because the type rule covers only keys that the record keeps.
        ASSERT_TRUE(capture::parseTraceRecord(c.line, &r));
        // -3 becomes 0, the same value as for a line without pid, while 2147483647, the largest
        // int, passes unchanged.
        EXPECT_EQ(r.pid, c.pid);
        EXPECT_EQ(r.fh, c.fh);
        EXPECT_EQ(r.offset.has_value(), c.hasOffset);
        EXPECT_EQ(r.result, c.result);
        // An absent flag reads as true, so only an explicit false marks a failed control command.
        EXPECT_EQ(r.ok, c.ok);
        // None of these lines has a hex key, not even the write, so the kind of event alone must
        // not set this.
        EXPECT_FALSE(r.hasBytes);
    }
}

// As in a parsed JSON document, a key given twice counts with its last
// value, and keys inside nested values are not the event's.
TEST(TraceRecord, TheLastValueOfAKeyCountsAndNestedKeysAreNotTheEvents) {
    TraceRecord r;
    // The first ts_ns, ev, hex and pid would each make the line no event if they counted, so
    // acceptance already shows that a value is judged only after the last one is known.
    ASSERT_TRUE(capture::parseTraceRecord(
        R"({"ts_ns":-1,"ev":"","hex":"zz","pid":"x","ts_ns":2,"ev":"tx","hex":"31","pid":7,)"
        R"("unbind":{"ts_ns":-5,"ev":"","hex":"z","fh":[1,{"fh":2}]},"fh":4})",
        &r));
    // The nested ts_ns of -5 comes later in the text than 2. Taking the last match at any depth
    // would pick it and refuse the line.
    EXPECT_EQ(r.tsNs, 2);
    EXPECT_EQ(r.kind, TraceEventKind::Transmit);
    EXPECT_EQ(r.bytes, "1");
    EXPECT_EQ(r.pid, 7);
    // The top-level fh follows the nested object, so reading must go on at the right depth once
    // the inner brackets close.
    EXPECT_EQ(r.fh, 4);
}

// The benchmarks count every system call of an strace log, read past the
// same prefixes as the capture reader reads them.
TEST(StraceCallName, NamesTheCallALineStarts) {
    // An empty name means that no call starts on the line. A resumed line is one of these: its
    // call was named where it began, and naming it again would count it twice.
    const struct {
        const char *line;
        const char *name;
    } cases[] = {
        {R"(1234 openat(AT_FDCWD, "/x", O_RDONLY) = 3)", "openat"},
        {R"([pid  77] 12:00:00.000001 clock_nanosleep(CLOCK_MONOTONIC, 0, {tv_sec=0}, <unfinished ...>)",
         "clock_nanosleep"},
        {R"(1700000000.123456 read(3, "1", 4096) = 1)", "read"},
        {"1234 <... read resumed>\"1\", 4096) = 1", ""},
        {"1234 --- SIGALRM {si_signo=SIGALRM} ---", ""},
        {"1234 +++ exited with 0 +++", ""},
        {"1234 ", ""},
        {"garbage", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(capture::straceCallName(c.line), c.name);
    }
}

}  // namespace
