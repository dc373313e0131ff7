// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Reader of a captured driver session: an strace log of the library's
// process, or a wlcsim trace (JSON lines). Both come out as one list of
// normalized steps, one per access to a driver attribute, so that the
// simulator's replay and the timeline views share one reading of a capture.
//
// The session model, in two levels:
// - TraceRecord (trace_record.h): one line of a wlcsim trace, every event
//   kind, its numbers checked and its hex decoded (hex_codec.h). The
//   timeline's driver events, the test bed's TraceEvent and the benchmark's
//   trace walker read these.
// - CaptureStep (below): one access to a driver attribute, from either
//   format; the replay and the timeline's strace input read these.
// A line that is no trace event is skipped and counted the same way at
// both levels, by whichever reader meets it.
//
// What is read:
// - strace logs as `strace -f -tt -T -y -xx -s 65535 -e trace=openat,read,
//   write,pread64,pwrite64,lseek,close,poll,ppoll` prints them: a leading
//   pid (`-o FILE`) or `[pid N]` prefix, `-t`/`-tt`/`-ttt` times, `-T`
//   durations, `<unfinished ...>` / `<... NAME resumed>` pairs, `-y`
//   descriptor paths, strings hex-escaped (`-xx`) or plain, results `= N`,
//   `= -1 ENAME (text)`, `= ? ERESTART... (text)`, poll results
//   `= 1 ([{fd=3, revents=POLLPRI}])` and `= 0 (Timeout)`. Signal
//   (`--- SIG... ---`) and exit (`+++ exited ... +++`) lines are understood
//   and left out.
// - wlcsim traces (`wlcsim --trace`), each line decoded by trace_record.h
//   (which also gives the driver's own events, change, wake, tx, pad, ...,
//   to the readers that want them): the file events open, read, write,
//   poll, release and lookup become steps, the rest is left out here. The
//   kernel's poll requests on one open file are joined into one poll step,
//   as the poll call that caused them.
// The format is told by content: the first line that is a trace event or an
// strace line (lineFormat) decides; lines before it that are neither are
// skipped and counted, as either reader would. A UTF-8 byte-order mark at
// the start of the capture is passed over.
//
// Accesses to anything that is not a driver attribute (libraries, the
// simulator's control files, stdout) are left out. Lines that cannot be read
// are counted, not fatal: a capture is outside input.
#ifndef WLC_CAPTURE_LOG_H
#define WLC_CAPTURE_LOG_H

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

enum class CaptureFormat { Strace, WlcsimTrace };

enum class StepKind {
    Lookup,  // a name lookup that failed (wlcsim trace "lookup"); the open it belonged to never ran
    Open,
    Read,   // read or pread64
    Write,  // write or pwrite64
    Poll,   // poll or ppoll, one step per attribute descriptor in the call
    Seek,   // lseek
    Close,  // close (strace) or the last release of an open file (wlcsim trace)
};

// How a poll ended for the attribute of the step.
enum class PollOutcome {
    None,         // not a poll step
    Ready,        // the attribute signalled a change (POLLPRI or POLLERR)
    Timeout,      // the call ended without a change of this attribute
    Interrupted,  // a signal ended the call (EINTR, ERESTART...)
    Failed,       // any other error
};

struct CaptureStep {
    // Start of the call in the capture's own clock: strace's time of day (or
    // epoch time with -ttt), the trace's CLOCK_MONOTONIC. Only differences
    // between steps of one capture mean something.
    long long timeNs = 0;
    // How long the call took: strace -T (or from the unfinished line to its
    // resumption); for a wlcsim trace poll, from the first poll request to
    // the one that saw the change (or to the process's next access when none
    // did); 0 otherwise.
    long long durationNs = 0;
    int pid = 0;       // accessing process (strace -f, wlcsim trace "pid"); 0 when unknown
    std::string role;  // the attribute as wlcsim's control file names it: "txlen", "battery/fan_level"
    std::string path;  // as recorded
    StepKind kind = StepKind::Open;
    long long fd = -1;      // descriptor (strace) or open-file id (wlcsim trace); -1 when unknown
    std::string mode;       // Open: "r", "w" or "rw"
    std::string bytes;      // Read: the bytes returned; Write: the bytes given to the call
    long long offset = -1;  // pread64/pwrite64/lseek offset, trace read/write offset; -1 otherwise
    // Success: bytes read or written, the new descriptor, the poll count, the
    // lseek position; -1 on failure (or when the capture does not say).
    long long result = 0;
    int error = 0;  // errno of a failed call (ERESTART... read as EINTR); 0 on success
    PollOutcome poll = PollOutcome::None;
    int pollTimeoutMs = -1;  // the poll's timeout argument; -1 for none or unknown
    size_t line = 0;         // 1-based line in the capture (the first line of a joined pair)
};

struct Capture {
    CaptureFormat format = CaptureFormat::Strace;
    std::vector<CaptureStep> steps;  // in the order the calls started
    size_t lines = 0;                // lines read
    size_t skippedLines = 0;         // lines not understood, left out
};

// Reads a capture from text. Never fails: unreadable lines are counted in
// skippedLines, and a capture without driver accesses has no steps.
Capture parseCapture(const std::string &text);

// Reads the file at `path` into `out`; false with `error` set ("PATH:
// reason") when it cannot be read.
bool readCaptureFile(const std::string &path, Capture *out, std::string *error);

// A UTF-8 byte-order mark, as an editor may put at the start of a file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The format that one line of a capture belongs to: a wlcsim trace for a
// trace event (trace_record.h), an strace log for a line that starts,
// resumes or ends a call, or reports a signal or an exit, after strace's pid
// and time; none for a line of neither (blank, cut off at its start, text
// of something else). A leading byte-order mark is passed over.
std::optional<CaptureFormat> lineFormat(std::string_view line);

// Receives the steps of a capture one at a time, in the order the calls
// started.
using StepHandler = std::function<void(CaptureStep &&step)>;

// Reads a capture a line at a time and hands each step on as soon as it is
// final, so that reading takes memory bounded by what is still open (an
// unfinished strace call, a poll whose end is not known yet), not by the
// length of the capture. The format is told by the first non-blank line.
class CaptureReader {
public:
    explicit CaptureReader(StepHandler onStep);
    ~CaptureReader();
    CaptureReader(const CaptureReader &) = delete;
    CaptureReader &operator=(const CaptureReader &) = delete;

    // One line, without its '\n' (a trailing '\r' is dropped).
    void line(std::string text);
    // At the end of the capture: hands on the steps still held.
    void finish();

    CaptureFormat format() const { return format_; }
    size_t lines() const { return lines_; }
    size_t skippedLines() const { return skipped_; }

    class Format;  // one capture format's reader

private:
    StepHandler onStep_;
    std::unique_ptr<Format> reader_;
    CaptureFormat format_ = CaptureFormat::Strace;
    size_t lines_ = 0;
    size_t skipped_ = 0;
};

// Streams the file at `path` through `reader` (and finishes it); false with
// `error` set ("PATH: reason") when it cannot be read.
bool streamCaptureFile(const std::string &path, CaptureReader *reader, std::string *error);

// The system call that one line of an strace log starts, read past the
// pid and time prefixes as the reader reads them ("openat", "futex"); "" for
// a line that starts none (a resumption, a signal, an exit, a line not
// understood). For counting every call, not only the attribute accesses.
std::string straceCallName(const std::string &line);

// The role of a recorded path, or "" when it is not a driver attribute.
// Only the last two components count, so /sys/class/power_supply/wireless/
// device/txlen and MOUNTPOINT/wireless/device/txlen are both "txlen";
// fan_level in a directory named "battery" is "battery/fan_level".
std::string roleForPath(const std::string &path);

// Every role roleForPath can return.
const std::vector<std::string> &attributeRoles();

const char *stepKindName(StepKind kind);  // "lookup", "open", "read", ...

// errno names as strace and the wlcsim trace print them, both ways;
// errnoFromName gives 0 for an unknown name, errnoToName "E<number>" for an
// unknown number.
int errnoFromName(const std::string &name);
std::string errnoToName(int error);

}  // namespace capture

#endif
