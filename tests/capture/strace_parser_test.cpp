// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <gtest/gtest.h>
#include <string>

#include "capture_log.h"

namespace {

using capture::PollOutcome;
using capture::StepKind;

// A string as strace -xx prints it.
std::string xx(const std::string &s) {
    std::string out;
    // One escaped byte takes a backslash, an x and two hex digits, so with the closing NUL it uses
    // 5 of these 8 chars.
    char buf[8];
    // Taking each byte as unsigned char keeps values above 0x7f positive when they are passed to
    // %02x: 0x9c gives \x9c, while a negative char would widen to ffffff9c.
    for (unsigned char c : s) {
        snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    }
    return out;
}

// The slash at the end lets a file name be appended directly. A file below this directory is
// expected back with its bare name as role, so kDev + "txlen" gives "txlen".
const std::string kDev = "/sys/class/power_supply/wireless/device/";

// Gives a descriptor the way strace -y annotates it, number first and path in angle brackets. Only
// the path is hex-escaped, so the number stays readable to the parser as the fd.
std::string fdArg(int fd, const std::string &file) {
    return std::to_string(fd) + "<" + xx(kDev + file) + ">";
}

capture::Capture parse(const std::string &text) { return capture::parseCapture(text); }

// Each row is one call without its pid and time; the loop adds the same prefix to all of them and
// compares the single step that results. A new call shape needs only a new row.
TEST(StraceParser, EachCallShape) {
    const struct {
        const char *name;
        std::string line;
        StepKind kind;
        const char *role;
        std::string bytes;
        // What the call returned, or -1 when it failed. The interrupted poll, which strace prints
        // with a question mark for its result, is expected as -1 too.
        long long result;
        // The errno value that belongs to the printed name, 0 on success. ERESTART_RESTARTBLOCK is
        // the one name that is translated: it is expected as EINTR, which is what a program sees.
        int error;
        // Stays None for calls other than poll and ppoll, which share the outcomes Ready, Timeout
        // and Interrupted.
        PollOutcome poll;
        // For an open this is the descriptor it returned, hence -1 for the failed one; for the
        // other calls it is the descriptor in the arguments.
        long long fd;
    } cases[] = {
        {"open for writing",
         "openat(AT_FDCWD<" + xx("/") + ">, \"" + xx(kDev + "txlen") +
             "\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = " + fdArg(3, "txlen") + " <0.000135>",
         StepKind::Open, "txlen", "", 3, 0, PollOutcome::None, 3},
        {"open of a missing attribute",
         "openat(AT_FDCWD, \"" + xx(kDev + "rxdata") +
             "\", O_RDONLY) = -1 ENOENT (No such file or directory) <0.000018>",
         StepKind::Open, "rxdata", "", -1, ENOENT, PollOutcome::None, -1},
        {"read", "read(" + fdArg(3, "txdone") + ", \"\\x30\", 1) = 1 <0.000047>", StepKind::Read, "txdone",
         "0", 1, 0, PollOutcome::None, 3},
        {"empty read", "read(" + fdArg(4, "rxdata") + ", \"\", 4096) = 0 <0.000082>", StepKind::Read,
         "rxdata", "", 0, 0, PollOutcome::None, 4},
        {"failed read", "read(" + fdArg(4, "rxlen") + ", 0x7ffc8e1c2a40, 4096) = -1 EIO (Input/output error)",
         StepKind::Read, "rxlen", "", -1, EIO, PollOutcome::None, 4},
        {"refused write",
         "write(" + fdArg(3, "txlen") + ", \"\\x35\", 1) = -1 EBUSY (Device or resource busy) <0.000140>",
         StepKind::Write, "txlen", "5", -1, EBUSY, PollOutcome::None, 3},
        {"binary write", "write(" + fdArg(3, "txdata") + ", \"\\x25\\x02\\x01\\x02\\x9c\", 5) = 5",
         StepKind::Write, "txdata", std::string("\x25\x02\x01\x02\x9c", 5), 5, 0, PollOutcome::None, 3},
        {"plain strings", "write(" + fdArg(5, "ccreset") + ", \"1\\n\", 2) = 2", StepKind::Write, "ccreset",
         "1\n", 2, 0, PollOutcome::None, 5},
        {"poll woken",
         "poll([{fd=" + fdArg(3, "txdone") +
             ", events=POLLPRI|POLLERR}], 1, 30000) = 1 ([{fd=3, revents=POLLPRI|POLLERR}]) <0.004903>",
         StepKind::Poll, "txdone", "", 1, 0, PollOutcome::Ready, 3},
        {"poll timed out",
         "poll([{fd=" + fdArg(3, "rxdone") + ", events=POLLPRI|POLLERR}], 1, 5000) = 0 (Timeout) <5.005474>",
         StepKind::Poll, "rxdone", "", 0, 0, PollOutcome::Timeout, 3},
        {"poll interrupted",
         "poll([{fd=" + fdArg(3, "rxdone") +
             ", events=POLLPRI|POLLERR}], 1, 5000) = ? ERESTART_RESTARTBLOCK (Interrupted by signal)",
         StepKind::Poll, "rxdone", "", -1, EINTR, PollOutcome::Interrupted, 3},
        {"ppoll woken",
         "ppoll([{fd=" + fdArg(6, "rxdone") +
             ", events=POLLPRI|POLLERR}], 1, {tv_sec=5, tv_nsec=0}, NULL, 8) = 1 ([{fd=6, "
             "revents=POLLERR}], left {tv_sec=4, tv_nsec=990000000})",
         StepKind::Poll, "rxdone", "", 1, 0, PollOutcome::Ready, 6},
        {"pread", "pread64(" + fdArg(3, "alignment") + ", \"OK\\n\", 4096, 0) = 3", StepKind::Read,
         "alignment", "OK\n", 3, 0, PollOutcome::None, 3},
        {"seek", "lseek(" + fdArg(3, "txdone") + ", 0, SEEK_SET) = 0", StepKind::Seek, "txdone", "", 0, 0,
         PollOutcome::None, 3},
        {"close", "close(" + fdArg(3, "txdone") + ") = 0 <0.000032>", StepKind::Close, "txdone", "", 0, 0,
         PollOutcome::None, 3},
        {"battery fan level",
         "openat(AT_FDCWD, \"/sys/class/power_supply/battery/fan_level\", O_RDONLY) = 3"
         "</sys/class/power_supply/battery/fan_level>",
         StepKind::Open, "battery/fan_level", "", 3, 0, PollOutcome::None, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix holds the pid and a time of day with microseconds, as strace -f -tt writes
        // them into a file.
        capture::Capture got = parse("42 10:00:00.000100 " + c.line + "\n");
        EXPECT_EQ(got.skippedLines, 0u);
        // This must be an ASSERT, since the reference below would point at no element if the line
        // gave no step.
        ASSERT_EQ(got.steps.size(), 1u);
        const capture::CaptureStep &s = got.steps[0];
        EXPECT_EQ(s.kind, c.kind);
        // The battery row shows that a file outside the wireless device directory keeps its parent
        // in the role, "battery/fan_level".
        EXPECT_EQ(s.role, c.role);
        EXPECT_EQ(s.bytes, c.bytes);
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.poll, c.poll);
        EXPECT_EQ(s.fd, c.fd);
        EXPECT_EQ(s.pid, 42);
        EXPECT_EQ(s.line, 1u);
        // 10:00:00 is 36000 s after midnight, and .000100 s adds 100000 ns. Without a date in the
        // log the time counts from midnight.
        EXPECT_EQ(s.timeNs, 36000LL * 1000000000LL + 100000LL);
    }
}

// These lines carry neither pid nor time, which the parser must accept as well.
TEST(StraceParser, OpenModeTimeoutsAndDurations) {
    capture::Capture got =
        parse("openat(AT_FDCWD, \"" + kDev + "features\", O_RDWR) = 3 <0.000200>\n" + "poll([{fd=" +
              fdArg(3, "txdone") + ", events=POLLPRI}], 1, -1) = 1 ([{fd=3, revents=POLLPRI}])\n" +
              "ppoll([{fd=" + fdArg(3, "txdone") +
              ", events=POLLPRI}], 1, {tv_sec=1, tv_nsec=500000000}, NULL, 8) = 0 (Timeout)\n");
    ASSERT_EQ(got.steps.size(), 3u);
    EXPECT_EQ(got.steps[0].mode, "rw");
    // The 0.000200 s in angle brackets at the end of the line are 200 µs, so 200000 ns.
    EXPECT_EQ(got.steps[0].durationNs, 200000);
    // A line that names no process gives pid 0.
    EXPECT_EQ(got.steps[0].pid, 0);
    // A timeout of -1, which waits without limit, is passed on unchanged.
    EXPECT_EQ(got.steps[1].pollTimeoutMs, -1);
    // ppoll takes a timespec, converted here to poll's unit: 1 s and 500000000 ns make 1000 + 500
    // ms.
    EXPECT_EQ(got.steps[2].pollTimeoutMs, 1500);
    EXPECT_EQ(got.steps[2].poll, PollOutcome::Timeout);
}

TEST(StraceParser, UnfinishedCallsJoinTheirResumptionAndKeepTheirPlace) {
    // -f with output to the terminal: [pid N] prefixes; another process's
    // call lands between the start and the end of a poll.
    capture::Capture got = parse(
        "[pid 100] 23:59:59.990000 poll([{fd=" + fdArg(3, "rxdone") +
        ", events=POLLPRI|POLLERR}], 1, 5000 <unfinished ...>\n" + "[pid 200] 23:59:59.995000 read(" +
        fdArg(4, "alignment") + ", \"OK\\n\", 4096) = 3 <0.000010>\n" +
        "[pid 200] 23:59:59.996000 --- SIGALRM {si_signo=SIGALRM, si_code=SI_KERNEL} ---\n" +
        "[pid 100] 00:00:00.004000 <... poll resumed>) = 1 ([{fd=3, revents=POLLPRI|POLLERR}]) <0.014000>\n" +
        "[pid 200] 00:00:00.005000 read(" + fdArg(4, "txdone") + ",  <unfinished ...>\n" +
        "[pid 200] 00:00:00.007000 <... read resumed>\"\\x31\", 1) = 1\n" +
        "[pid 200] 00:00:00.008000 +++ exited with 0 +++\n");
    // The signal and exit lines are a normal part of a log, so they give no step and do not count
    // as skipped.
    EXPECT_EQ(got.skippedLines, 0u);
    ASSERT_EQ(got.steps.size(), 3u);
    // The poll comes first although the read of process 200 finished before it: steps stand in the
    // order in which their calls began.
    const capture::CaptureStep &poll = got.steps[0];
    EXPECT_EQ(poll.kind, StepKind::Poll);
    EXPECT_EQ(poll.pid, 100);
    EXPECT_EQ(poll.line, 1u);
    EXPECT_EQ(poll.poll, PollOutcome::Ready);
    // Taken from the 0.014000 s on the resumed line, which agrees with the clock: 23:59:59.990 to
    // 00:00:00.004 is 14 ms.
    EXPECT_EQ(poll.durationNs, 14000000);
    EXPECT_EQ(poll.pollTimeoutMs, 5000);
    EXPECT_EQ(got.steps[1].role, "alignment");
    EXPECT_EQ(got.steps[1].line, 2u);
    const capture::CaptureStep &read = got.steps[2];
    // The data stands only on the resumed line, while the descriptor and its path stand only on
    // the first, so both halves are needed for this step.
    EXPECT_EQ(read.bytes, "1");
    EXPECT_EQ(read.line, 5u);
    // Past midnight the clock keeps counting up; without -T the duration
    // runs to the resumed line.
    EXPECT_EQ(read.timeNs - poll.timeNs, 15000000);
    // From .005 to .007 s is 2 ms, as this line has no duration of its own.
    EXPECT_EQ(read.durationNs, 2000000);
}

TEST(StraceParser, DescriptorsWithoutPathsAreFollowedFromTheirOpen) {
    // Without -y: the descriptor's path comes from its open, per process,
    // and is forgotten at close (a reused number then belongs to another file).
    capture::Capture got =
        parse("9 openat(AT_FDCWD, \"" + kDev + "rxlen\", O_RDONLY) = 3\n" +
              "8 openat(AT_FDCWD, \"/etc/passwd\", O_RDONLY) = 3\n" + "9 read(3, \"5\\n\", 4096) = 2\n" +
              "8 read(3, \"root\", 4096) = 4\n" + "9 close(3) = 0\n" +
              "9 openat(AT_FDCWD, \"/etc/hosts\", O_RDONLY) = 3\n" + "9 read(3, \"x\", 4096) = 1\n");
    // Calls on files such as /etc/passwd are understood and left out, which is different from
    // being skipped.
    EXPECT_EQ(got.skippedLines, 0u);
    ASSERT_EQ(got.steps.size(), 3u);
    EXPECT_EQ(got.steps[1].kind, StepKind::Read);
    // Process 8 opened its own descriptor 3 on another file in between. With one table for both
    // processes this read would be taken for /etc/passwd.
    EXPECT_EQ(got.steps[1].role, "rxlen");
    EXPECT_EQ(got.steps[1].bytes, "5\n");
    // The close is the last step: the same process then gets number 3 again for /etc/hosts, and
    // the read from it must not appear as one of rxlen.
    EXPECT_EQ(got.steps[2].kind, StepKind::Close);
}

TEST(StraceParser, OtherFilesAndCallsAreLeftOutAndNonsenseIsCounted) {
    capture::Capture got = parse(
        "1 10:00:00.000001 openat(AT_FDCWD, \"/lib/libc.so.6\", O_RDONLY|O_CLOEXEC) = 3</lib/libc.so.6>\n"
        "1 10:00:00.000002 mmap(NULL, 8192, PROT_READ, MAP_PRIVATE, 3</lib/libc.so.6>, 0) = 0x7f0000000000\n"
        "1 10:00:00.000003 write(1</dev/pts/0>, \"hello\", 5) = 5\n"
        "1 10:00:00.000004 openat(AT_FDCWD, \"/tmp/m/control/ctl\", O_WRONLY) = 4</tmp/m/control/ctl>\n"
        "1 10:00:00.000005 +++ killed by SIGKILL +++\n"
        "strace: Process 1 attached\n"
        "1 10:00:00.000006 <... poll resumed>) = 1\n"
        "1 10:00:00.000007 read(3</m/wireless/device/rxlen>, \"5\n"
        "garbage ( = ?\n"
        "\n");
    EXPECT_TRUE(got.steps.empty());
    // The blank line at the end counts as a line too.
    EXPECT_EQ(got.lines, 10u);
    // No line gives a step, yet only 4 of the 10 count as skipped. Raising this number would mean
    // that ordinary calls on other files are reported as damage.
    EXPECT_EQ(got.skippedLines, 4u);
}

TEST(StraceParser, EpochTimesAndACallThatNeverReturned) {
    capture::Capture got = parse("1700000000.250000 read(" + fdArg(3, "txdone") + ", \"\\x30\", 1) = 1\n" +
                                 "1700000000.500000 poll([{fd=" + fdArg(3, "txdone") +
                                 ", events=POLLPRI}], 1, 30000 <unfinished ...>\n");
    // Only the read becomes a step. The poll is still waiting for its resumed line when the text
    // ends, so it has no result to report.
    ASSERT_EQ(got.steps.size(), 1u);
    // Seconds since the epoch are kept as they are, in nanoseconds: 1700000000.25 s times 10^9.
    EXPECT_EQ(got.steps[0].timeNs, 1700000000250000000LL);
    EXPECT_EQ(got.skippedLines, 1u);

    // A time beyond what nanoseconds in 64 bits hold is not a time.
    got = parse("99999999999.5 read(" + fdArg(3, "txdone") + ", \"\\x30\", 1) = 1\n");
    // 99999999999.5 s would be about 10^20 ns, while a signed 64-bit value ends near 9.2 * 10^18.
    // The whole line is refused rather than given a wrapped time.
    EXPECT_TRUE(got.steps.empty());
    EXPECT_EQ(got.skippedLines, 1u);
}

}  // namespace
