// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// wlcsim::Testbed: the driver simulator as a test fixture.
//
// A Testbed mounts a wlcsim in a fresh temporary directory, points the
// library's three directory settings at it, steers it through typed control
// calls, reads its state and trace, and unmounts it and reaps the process in
// its destructor, also when the test failed or threw.
//
//     wlcsim::Testbed sim;                  // mounted; environment set
//     initWlcProto();                       // the library reads it once
//     sim.reply(5, {0xaa, 0xbb});
//     ... sendPropRequest(5, ...) ...
//     EXPECT_EQ(sim.state().counters.at("transmissions"), 1);
//
// The simulator is found through Options::wlcsim, else the WLCSIM
// environment variable, else `wlcsim` on the PATH. Mounting needs /dev/fuse
// (see fuseAvailable()).
//
// The library keeps module state for the whole process (the pacing deadline
// of 250 ms between requests, the frame sequence counter, the set-up paths):
// a second Testbed in the same process needs a second initWlcProto(), and
// its first request may wait for the deadline the previous test left.
//
// Not thread-safe: use one Testbed from one thread.
//
// A thin layer over the C test bed core (wlcsim/testbed_core.h, the shared
// library libwlcsim_testbed.so) that the Python and Rust test beds wrap as
// well: this class adds C++ types, exceptions and the typed control calls.

#include <cstdint>
#include <map>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "wlcsim/testbed_core.h"

namespace wlcsim {

using Bytes = std::vector<uint8_t>;

// Thrown by the starting constructor and by control() for a refused command.
class TestbedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    // Path of the wlcsim executable; empty: $WLCSIM, then `wlcsim` on PATH.
    std::string wlcsim;
    // Scenario as JSON text, or the path of a scenario file (not both).
    std::string scenarioJson;
    std::string scenarioFile;
    // More command-line arguments for wlcsim ("--replay", FILE, ...).
    std::vector<std::string> args;
    // Set VENDOR_VELTRA_WLC_DEV_DIR, _PSP_DIR and VENDOR_VELTRA_BATT_PSP_DIR
    // to the mounted directories (see environment()).
    bool exportEnvironment = true;
    // How long to wait for the mount.
    int mountTimeoutMs = 5000;
};

// Faults without arguments, as the control file names them.
enum class Fault {
    TxdoneNever,    // "txdone_never": txdone does not rise
    RxdoneNever,    // "rxdone_never": txdone rises, rxdone does not
    BadCrc,         // "bad_crc": the answer's CRC byte is inverted
    WrongSeq,       // "wrong_seq": the answer carries sequence + 1
    BadLength,      // "bad_length": the answer's length byte is one too many
    RxlenNodigits,  // "rxlen_nodigits": rxlen reads "n/a"
    WpcNotReady,    // "wpc_not_ready": wpc_ready reads 0
    AuthstartBusy,  // "authstart_busy": authstart reads B after a write
};
const char *faultName(Fault fault);

// control/state, parsed.
struct State {
    std::vector<std::string> faults;  // "refuse txlen EBUSY", "bad_crc", ...
    int txdoneDelayMs = 0;
    int rxdoneDelayMs = 0;
    std::map<std::string, long long> counters;  // "transmissions", "answers", "ccresets", ...
    std::string json;                           // the whole object as wlcsim wrote it
};

// One trace line, as the capture library's trace reader decodes it for the
// replay and the timeline (one set of checks: "ts_ns" a time, numbers
// integers that fit, "hex" pairs of hex digits, every key of its type).
// Keys an event does not carry are left empty (or -1). A line that is no
// event (cut short, broken hex, a key of the wrong type) keeps only `json`,
// with `ev` empty.
struct TraceEvent {
    long long tsNs = 0;
    std::string ev;         // "open", "read", "write", "poll", "change", "tx", "pad", ...
    std::string attr;       // "txlen", "serial_number", "battery/fan_level"
    std::string path;       // relative to the mount point
    std::string hex;        // bytes read, written, changed to or sent; lower case
    std::string data;       // the same as text, when printable
    std::string error;      // errno name of a failed open or write; a refused command's reason
    std::string mode;       // "open": "r", "w", "rw"; "tx": "framed" or "auth"
    std::string what;       // "pad": "answer", or what was wrong with the request
    std::string cmd;        // "control": the command line
    bool ok = true;         // "control": accepted (false when "ok" is false)
    bool spurious = false;  // "change": a wake without a new value
    long long fh = -1;
    long long offset = -1;  // offset of a read or write
    long long result = -1;  // bytes a write took
    long long pid = -1;     // the accessing process, where FUSE tells it
    std::string json;       // the whole line
    Bytes bytes() const;    // hex decoded; none when it is not pairs of hex digits
};

class Testbed {
public:
    // Mounts a simulator with @p options; throws TestbedError when it cannot.
    explicit Testbed(const Options &options = Options());
    // A Testbed that is not started yet (for start()).
    struct Deferred {};
    explicit Testbed(Deferred);
    ~Testbed();
    Testbed(const Testbed &) = delete;
    Testbed &operator=(const Testbed &) = delete;

    // True when this machine can mount one ($WLCSIM_FUSE_DEVICE, else
    // /dev/fuse, exists).
    static bool fuseAvailable();

    // Mounts (after stopping a running one). False with error() set.
    bool start(const Options &options = Options());
    // Sends @p signal, SIGKILL and a lazy unmount after 5 s; always reaps.
    // Returns the wait status (-1 when nothing ran).
    int stop(int signal = SIGTERM);
    // The wait status of the last stop() and whether it was a clean exit 0.
    int lastExitStatus() const { return wlcsim_tb_last_exit_status(tb_); }
    bool exitedCleanly() const;

    bool running() const { return wlcsim_tb_running(tb_) != 0; }
    pid_t pid() const { return wlcsim_tb_pid(tb_); }
    const std::string &error() const;
    // wlcsim's stderr so far (after stop(): all of its last run).
    std::string log() const;

    const std::string &mountPoint() const { return mount_; }
    std::string deviceDir() const { return wlcsim_tb_device_dir(tb_); }
    std::string powerSupplyDir() const { return wlcsim_tb_power_supply_dir(tb_); }
    std::string batteryDir() const { return wlcsim_tb_battery_dir(tb_); }
    const std::string &tracePath() const { return tracePath_; }
    // The three settings the library reads, as name/value pairs.
    std::vector<std::pair<std::string, std::string>> environment() const;
    void exportEnvironment() const;
    // Path of an attribute by its control name ("txlen", "serial_number",
    // "battery/fan_level").
    std::string path(const std::string &attr) const;

    // Any control-file command; false when wlcsim refused it.
    bool command(const std::string &line) const;
    // The same, throwing TestbedError (with wlcsim's reason) on refusal.
    void control(const std::string &line) const;

    // Typed control calls; each throws TestbedError when refused.
    void fault(Fault fault) const;
    void faultOnce(Fault fault) const;              // "fault once NAME"
    void faultTimes(int times, Fault fault) const;  // "fault times N NAME"
    void refuse(const std::string &attr, const std::string &errnoName = "EIO") const;
    void missing(const std::string &attr) const;
    void errorFrame(int code) const;
    void spurious(const std::string &flag, int wakes = 1) const;  // "txdone" or "rxdone"
    void trailingBytes(int count = 2) const;
    void rxlenExcess(int extra = 1) const;
    // "fault wrong_type [TYPE]": the answer carries TYPE (-1: the request's + 1).
    void wrongType(int type = -1) const;
    void clear() const;  // every fault
    void clear(const std::string &fault, const std::string &attr = "") const;
    void set(const std::string &attr, const std::string &text) const;
    void setRaw(const std::string &attr, const Bytes &bytes) const;
    void notify(const std::string &attr) const;
    void delayTxdone(int ms) const;
    void delayRxdone(int ms) const;
    // "reply TYPE HEX...": answers for framed requests of TYPE (-1: every
    // other type); a list is used in order, its last answer repeats.
    void reply(int type, const Bytes &payload) const;
    void replies(int type, const std::vector<Bytes> &payloads) const;
    void replyEcho(int type) const;
    void authReplies(const std::vector<Bytes> &answers) const;
    // "at MSms COMMAND": COMMAND runs @p ms from now ("fault" may be left out).
    void at(int ms, const std::string &command) const;
    void cancelTimed() const;  // "at cancel"
    void reset() const;

    // The attribute's current contents (read like any caller; traced).
    std::string read(const std::string &attr) const;
    State state() const;
    // Trace events so far, from @p fromMark on (see traceMark()).
    std::vector<TraceEvent> trace(size_t fromMark = 0) const;
    size_t traceMark() const { return wlcsim_tb_trace_mark(tb_); }
    // Events of kind @p ev (and attribute @p attr when given).
    std::vector<TraceEvent> events(const std::string &ev, const std::string &attr = "",
                                   size_t fromMark = 0) const;
    // Waits for the first event of kind @p ev (and attribute @p attr when
    // given) from @p fromMark on and returns it: at once when it is traced
    // already, else as soon as it is. Throws TestbedError when none comes
    // within @p timeoutMs ("no \"poll\" event on txdone in the trace within
    // 5000 ms") or when wlcsim ends first ("...in the trace: wlcsim ended
    // first: " and its log).
    TraceEvent waitFor(const std::string &ev, const std::string &attr = "", size_t fromMark = 0,
                       int timeoutMs = 5000) const;

private:
    // The directories, copied from the core when they change (start, stop).
    void takePaths();

    wlcsim_tb *tb_;
    std::string mount_;
    std::string tracePath_;
    mutable std::string error_;
};

// Hex text of @p bytes ("aabb"), as the control file takes it.
std::string toHex(const Bytes &bytes);

}  // namespace wlcsim
