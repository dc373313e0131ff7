// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcsim::Testbed over the C test bed core: C++ types and exceptions around
// its calls, and the typed control calls as the command lines they stand
// for. What a simulator does and how it is run is the core's.
#include "wlcsim/testbed.h"

#include <cstdlib>
#include <memory>
#include <new>

#include <nlohmann/json.hpp>

#include "hex_codec.h"

namespace wlcsim {

namespace {

// A string the core returned, freed once it is copied; "" for NULL.
std::string taken(char *text, size_t length) {
    // Ownership is taken before the copy, so the text is freed even when building the string
    // throws. For NULL the deleter is not called at all.
    std::unique_ptr<char, decltype(&free)> owned(text, &free);
    return text != nullptr ? std::string(text, length) : std::string();
}
std::string taken(char *text) {
    // char_traits::length() would read through a null pointer, so NULL is given length 0 here and
    // becomes "" in the overload above.
    return taken(text, text != nullptr ? std::char_traits<char>::length(text) : 0);
}

// Any negative type becomes the wildcard word: -1 gives "*", 5 gives "5".
std::string typeName(int type) { return type < 0 ? "*" : std::to_string(type); }

// A missing key and a value that is not a number both give the fallback. A fractional number
// counts as a number and loses its fraction: 2.5 reads as 2.
long long numberOr(const nlohmann::json &object, const char *key, long long fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<long long>() : fallback;
}

TraceEvent eventOf(const wlcsim_tb_event &e) {
    TraceEvent event;
    event.json = e.json;
    // A trace line that is no event carries only its text; the other fields keep the defaults of
    // TraceEvent.
    if (!e.is_event) return event;
    event.tsNs = e.ts_ns;
    event.ev = e.ev;
    event.attr = e.attr;
    event.path = e.path;
    event.hex = e.hex;
    event.data = e.data;
    event.error = e.error;
    event.mode = e.mode;
    event.what = e.what;
    event.cmd = e.cmd;
    event.ok = e.ok != 0;
    event.spurious = e.spurious != 0;
    event.fh = e.fh;
    event.offset = e.offset;
    event.result = e.result;
    event.pid = e.pid;
    return event;
}

// The events of a trace snapshot, which it frees.
std::vector<TraceEvent> eventsOf(wlcsim_tb_trace *trace) {
    // The snapshot is owned before anything can throw, and it is released only on return, after
    // each event has been converted from it.
    std::unique_ptr<wlcsim_tb_trace, decltype(&wlcsim_tb_trace_free)> owned(trace, &wlcsim_tb_trace_free);
    std::vector<TraceEvent> events;
    events.reserve(wlcsim_tb_trace_count(trace));
    for (size_t i = 0; i < wlcsim_tb_trace_count(trace); ++i)
        events.push_back(eventOf(*wlcsim_tb_trace_event(trace, i)));
    return events;
}

// Throws instead of returning null. The constructors call it in their initialiser lists, so their
// bodies run only with a core in tb_.
wlcsim_tb *newCore() {
    wlcsim_tb *tb = wlcsim_tb_new();
    if (tb == nullptr) throw std::bad_alloc();
    return tb;
}

}  // namespace

const char *faultName(Fault fault) {
    switch (fault) {
    case Fault::TxdoneNever: return "txdone_never";
    case Fault::RxdoneNever: return "rxdone_never";
    case Fault::BadCrc: return "bad_crc";
    case Fault::WrongSeq: return "wrong_seq";
    case Fault::BadLength: return "bad_length";
    case Fault::RxlenNodigits: return "rxlen_nodigits";
    case Fault::WpcNotReady: return "wpc_not_ready";
    case Fault::AuthstartBusy: return "authstart_busy";
    }
    // Reached only by a value outside the enumerators above. The switch has no default, so a
    // compiler can warn when a new fault has no name here.
    return "";
}

std::string toHex(const Bytes &bytes) {
    // The view borrows the vector's buffer for the length of the call; an empty vector gives a
    // view of size 0.
    return capture::encodeHex(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

Bytes TraceEvent::bytes() const {
    std::string decoded;
    if (!capture::decodeHex(hex, &decoded)) return {};  // not hex: no bytes (see capture/hex_codec.h)
    return Bytes(decoded.begin(), decoded.end());
}

// The destructor does not run for an object whose constructor throws, so a failed start frees the
// core by hand. The message is built first, because error() reads it from that core.
Testbed::Testbed(const Options &options) : tb_(newCore()) {
    if (!start(options)) {
        const std::string message = "wlcsim testbed: " + error();
        wlcsim_tb_free(tb_);
        throw TestbedError(message);
    }
}

// Makes the core without starting anything. The caller runs start() and, when it returns false,
// finds the reason in error().
Testbed::Testbed(Deferred) : tb_(newCore()) {}

Testbed::~Testbed() { wlcsim_tb_free(tb_); }

bool Testbed::fuseAvailable() { return wlcsim_tb_fuse_available() != 0; }

// Refreshes the members from the core. start() and stop() both call it, whatever their result, so
// the paths match what the core reports after either.
void Testbed::takePaths() {
    mount_ = wlcsim_tb_mount_point(tb_);
    tracePath_ = wlcsim_tb_trace_path(tb_);
}

bool Testbed::start(const Options &options) {
    // These pointers borrow from options.args, which outlives the start call. No null terminator
    // is appended; the count goes along in n_args.
    std::vector<const char *> args;
    args.reserve(options.args.size());
    for (const std::string &arg : options.args)
        args.push_back(arg.c_str());
    wlcsim_tb_options core;
    // Has to come before the assignments below: it fills the whole struct, and they then replace
    // single fields.
    wlcsim_tb_options_init(&core);
    core.wlcsim = options.wlcsim.c_str();
    core.scenario_json = options.scenarioJson.c_str();
    core.scenario_file = options.scenarioFile.c_str();
    core.args = args.data();
    core.n_args = args.size();
    core.export_environment = options.exportEnvironment;
    core.mount_timeout_ms = options.mountTimeoutMs;
    const bool started = wlcsim_tb_start(tb_, &core) == 0;
    takePaths();
    return started;
}

int Testbed::stop(int signal) {
    const int status = wlcsim_tb_stop(tb_, signal);
    takePaths();
    return status;
}

bool Testbed::exitedCleanly() const { return wlcsim_tb_exited_cleanly(tb_) != 0; }

// Each call overwrites error_, even though the method is const, and returns a reference to it.
// Copy the text to keep it past the next call; control() and waitFor() call this too when they
// fail.
const std::string &Testbed::error() const {
    error_ = wlcsim_tb_error(tb_);
    return error_;
}

std::string Testbed::log() const { return taken(wlcsim_tb_log(tb_)); }

std::vector<std::pair<std::string, std::string>> Testbed::environment() const {
    std::vector<std::pair<std::string, std::string>> settings;
    const char *name = nullptr, *value = nullptr;
    // The number of settings is not known beforehand: indexes are tried from 0 until the core
    // returns non-zero, which ends the list.
    for (size_t i = 0; wlcsim_tb_environment(tb_, i, &name, &value) == 0; ++i)
        settings.emplace_back(name, value);
    return settings;
}

void Testbed::exportEnvironment() const { wlcsim_tb_export_environment(tb_); }

std::string Testbed::path(const std::string &attr) const { return taken(wlcsim_tb_path(tb_, attr.c_str())); }

// Folds a refused line and one that could not be sent into false, and asks for no reason.
// control() tells the two apart.
bool Testbed::command(const std::string &line) const {
    return wlcsim_tb_command(tb_, line.c_str(), nullptr) == 0;
}

void Testbed::control(const std::string &line) const {
    char *reason = nullptr;
    const int result = wlcsim_tb_command(tb_, line.c_str(), &reason);
    if (result == 0) return;
    // Result 1 is a refusal with its own reason, a string that taken() frees. Any other non-zero
    // result is a failure to send, explained by error().
    if (result == 1) throw TestbedError("wlcsim refused '" + line + "': " + taken(reason));
    throw TestbedError("wlcsim testbed: cannot send '" + line + "': " + error());
}

void Testbed::fault(Fault f) const { control(std::string("fault ") + faultName(f)); }
void Testbed::faultOnce(Fault f) const { control(std::string("fault once ") + faultName(f)); }
void Testbed::faultTimes(int times, Fault f) const {
    // Three times BadCrc is sent as "fault times 3 bad_crc".
    control("fault times " + std::to_string(times) + " " + faultName(f));
}
void Testbed::refuse(const std::string &attr, const std::string &errnoName) const {
    control("fault refuse " + attr + " " + errnoName);
}
void Testbed::missing(const std::string &attr) const { control("fault missing " + attr); }
void Testbed::errorFrame(int code) const { control("fault error_frame " + std::to_string(code)); }
void Testbed::spurious(const std::string &flag, int wakes) const {
    // The flag is joined to the word: "rxdone" with 2 wakes gives "fault spurious_rxdone 2".
    control("fault spurious_" + flag + " " + std::to_string(wakes));
}
void Testbed::trailingBytes(int count) const { control("fault trailing_bytes " + std::to_string(count)); }
void Testbed::rxlenExcess(int extra) const { control("fault rxlen_excess " + std::to_string(extra)); }
void Testbed::wrongType(int type) const {
    // A negative type drops the argument here, unlike typeName(), which would write "*".
    control(type < 0 ? std::string("fault wrong_type") : "fault wrong_type " + std::to_string(type));
}
void Testbed::clear() const { control("clear"); }
void Testbed::clear(const std::string &fault, const std::string &attr) const {
    control("clear " + fault + (attr.empty() ? "" : " " + attr));
}
void Testbed::set(const std::string &attr, const std::string &text) const {
    control("set " + attr + " " + text);
}
void Testbed::setRaw(const std::string &attr, const Bytes &bytes) const {
    // Without bytes the line ends after the attribute, with no trailing blank.
    control("setraw " + attr + (bytes.empty() ? "" : " " + toHex(bytes)));
}
void Testbed::notify(const std::string &attr) const { control("notify " + attr); }
void Testbed::delayTxdone(int ms) const { control("delay txdone " + std::to_string(ms)); }
void Testbed::delayRxdone(int ms) const { control("delay rxdone " + std::to_string(ms)); }
void Testbed::reply(int type, const Bytes &payload) const { replies(type, {payload}); }
void Testbed::replies(int type, const std::vector<Bytes> &payloads) const {
    // "reply TYPE" alone is one empty answer; in a list every answer has bytes.
    std::string line = "reply " + typeName(type);
    for (const Bytes &payload : payloads) {
        // An empty answer adds no word to the line, so {01} and {} together would read as the
        // single answer 01. The throw comes before control(), so nothing is sent. For type 5, {01
        // 02} and {03} give "reply 5 0102 03".
        if (payload.empty() && payloads.size() > 1) {
            throw TestbedError("wlcsim testbed: an empty answer can only stand alone");
        }
        if (!payload.empty()) line += " " + toHex(payload);
    }
    control(line);
}
void Testbed::replyEcho(int type) const { control("reply " + typeName(type) + " echo"); }
void Testbed::authReplies(const std::vector<Bytes> &answers) const {
    std::string line = "auth_reply";
    for (const Bytes &answer : answers)
        line += " " + toHex(answer);
    control(line);
}
void Testbed::at(int ms, const std::string &command) const {
    // The whole command follows the time: 250 and "fault bad_crc" give "at 250ms fault bad_crc".
    control("at " + std::to_string(ms) + "ms " + command);
}
void Testbed::cancelTimed() const { control("at cancel"); }
void Testbed::reset() const { control("reset"); }

std::string Testbed::read(const std::string &attr) const {
    size_t length = 0;
    char *text = wlcsim_tb_read(tb_, attr.c_str(), &length);
    // The explicit length keeps NUL bytes inside the content. A NULL result also gives "", so a
    // caller cannot tell it from an empty attribute.
    return taken(text, text != nullptr ? length : 0);
}

State Testbed::state() const {
    State state;
    state.json = taken(wlcsim_tb_state_json(tb_));
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // the one check below covers both bad JSON and JSON of another kind.
    nlohmann::json parsed = nlohmann::json::parse(state.json, nullptr, false);
    if (!parsed.is_object()) throw TestbedError("wlcsim testbed: control/state is not JSON");
    // Each section is optional: when absent or of another type it is skipped and its fields keep
    // their defaults. Entries of the wrong type inside a section are passed over too.
    if (parsed.contains("faults") && parsed["faults"].is_array()) {
        for (const nlohmann::json &f : parsed["faults"]) {
            if (f.is_string()) state.faults.push_back(f.get<std::string>());
        }
    }
    if (parsed.contains("delays") && parsed["delays"].is_object()) {
        state.txdoneDelayMs = static_cast<int>(numberOr(parsed["delays"], "txdone_ms", 0));
        state.rxdoneDelayMs = static_cast<int>(numberOr(parsed["delays"], "rxdone_ms", 0));
    }
    if (parsed.contains("counters") && parsed["counters"].is_object()) {
        for (const auto &[name, value] : parsed["counters"].items()) {
            if (value.is_number()) state.counters[name] = value.get<long long>();
        }
    }
    return state;
}

std::vector<TraceEvent> Testbed::trace(size_t fromMark) const {
    wlcsim_tb_trace *snapshot = wlcsim_tb_trace_read(tb_, fromMark);
    // A null snapshot gives an empty list, the same as a trace with nothing after the mark.
    return snapshot != nullptr ? eventsOf(snapshot) : std::vector<TraceEvent>();
}

std::vector<TraceEvent> Testbed::events(const std::string &ev, const std::string &attr,
                                        size_t fromMark) const {
    std::vector<TraceEvent> out;
    // The loop keeps the returned vector alive, and nothing else uses it, so matches can be moved
    // out. They stay in trace order, and an empty attr matches every attribute.
    for (TraceEvent &e : trace(fromMark)) {
        if (e.ev != ev) continue;
        if (!attr.empty() && e.attr != attr) continue;
        out.push_back(std::move(e));
    }
    return out;
}

TraceEvent Testbed::waitFor(const std::string &ev, const std::string &attr, size_t fromMark,
                            int timeoutMs) const {
    // The core reports where the match stands. Reading the trace again from that position makes
    // the match its first entry.
    size_t line = 0;
    if (wlcsim_tb_wait_for(tb_, ev.c_str(), attr.c_str(), fromMark, timeoutMs, &line) != 0) {
        throw TestbedError(error());
    }
    std::vector<TraceEvent> from = trace(line);
    if (from.empty()) throw TestbedError("wlcsim testbed: the trace lost its line " + std::to_string(line));
    return from.front();
}

}  // namespace wlcsim
