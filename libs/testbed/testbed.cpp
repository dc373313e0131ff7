// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "wlcsim/testbed.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "hex_codec.h"
#include "trace_record.h"

namespace wlcsim {

namespace {

long long nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for @p pid for at most @p ms; true when it was reaped.
bool reap(pid_t pid, int ms, int *status) {
    long long deadline = nowMs() + ms;
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (nowMs() >= deadline) return false;
        sleepMs(5);
    }
}

// Every test bed directory is TMPDIR/wlcsim-testbed-XXXXXX (the Python test
// bed uses the same names). Its owner holds an flock on OWNER_LOCK in it for
// as long as it lives, so a directory whose lock is free was left by a
// process that died (a killed test run): the next test bed removes it,
// unmounting a simulator's mount that outlived its owner as well.
constexpr char kDirectoryPrefix[] = "wlcsim-testbed-";
constexpr char kOwnerLock[] = "owner.lock";
// The files a test bed puts in its directory, besides the mount point.
const char *const kDirectoryFiles[] = {"trace.jsonl", "wlcsim.log", "scenario.json", kOwnerLock};

std::string temporaryBase() {
    const char *base = getenv("TMPDIR");
    return base == nullptr || *base == '\0' ? "/tmp" : base;
}

// True when @p path is a mount point in /proc/self/mounts (a mount whose
// simulator died cannot be stat'ed, so it is looked up by name).
bool mounted(const std::string &path) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        if (point == path) return true;
    }
    return false;
}

// Detaches the mount at @p path: umount2 where allowed (root), else
// fusermount3, which a user may run on their own FUSE mounts.
void lazyUnmount(const std::string &path) {
    if (!mounted(path) || umount2(path.c_str(), MNT_DETACH) == 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("fusermount3", "fusermount3", "-u", "-z", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
}

// Unmounts and removes a test bed directory; a directory holding anything
// else is left alone.
void removeDirectory(const std::string &dir) {
    const std::string mount = dir + "/mnt";
    lazyUnmount(mount);
    rmdir(mount.c_str());
    for (const char *name : kDirectoryFiles)
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

// Removes the test bed directories under @p base of this user whose owner
// is gone (their owner lock is free).
void removeStaleDirectories(const std::string &base) {
    DIR *listing = opendir(base.c_str());
    if (listing == nullptr) return;
    while (const struct dirent *entry = readdir(listing)) {
        if (strncmp(entry->d_name, kDirectoryPrefix, sizeof kDirectoryPrefix - 1) != 0) continue;
        const std::string dir = base + "/" + entry->d_name;
        struct stat info;
        if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
            continue;
        }
        // No lock file: made by an older test bed, or being made right now.
        int lock = open((dir + "/" + kOwnerLock).c_str(), O_RDONLY | O_CLOEXEC);
        if (lock < 0) continue;
        if (flock(lock, LOCK_EX | LOCK_NB) == 0) removeDirectory(dir);
        close(lock);
    }
    closedir(listing);
}

// Makes a fresh test bed directory and takes its owner lock (@p lock). The
// lock file gets its name only once it is locked, so no other test bed ever
// sees it free while this one lives.
std::string temporaryDirectory(const std::string &base, int *lock) {
    std::string pattern = base + "/" + kDirectoryPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    const std::string unnamed = pattern + "/" + kOwnerLock + ".new";
    *lock = open(unnamed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (*lock < 0 || flock(*lock, LOCK_EX) != 0 ||
        rename(unnamed.c_str(), (pattern + "/" + kOwnerLock).c_str()) != 0) {
        int error = errno;
        if (*lock >= 0) close(*lock);
        *lock = -1;
        unlink(unnamed.c_str());
        rmdir(pattern.c_str());
        errno = error;
        return "";
    }
    return pattern;
}

std::string executable(const Options &options) {
    if (!options.wlcsim.empty()) return options.wlcsim;
    const char *fromEnv = getenv("WLCSIM");
    if (fromEnv != nullptr && *fromEnv != '\0') return fromEnv;
    return "wlcsim";  // execvp searches PATH
}

std::string typeName(int type) { return type < 0 ? "*" : std::to_string(type); }

long long numberOr(const nlohmann::json &object, const char *key, long long fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<long long>() : fallback;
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
    return "";
}

std::string toHex(const Bytes &bytes) {
    return capture::encodeHex(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

Bytes TraceEvent::bytes() const {
    std::string decoded;
    if (!capture::decodeHex(hex, &decoded)) return {};  // not hex: no bytes (see capture/hex_codec.h)
    return Bytes(decoded.begin(), decoded.end());
}

Testbed::Testbed(const Options &options) {
    if (!start(options)) throw TestbedError("wlcsim testbed: " + error_);
}

Testbed::Testbed(Deferred) {}

Testbed::~Testbed() { stop(); }

bool Testbed::fuseAvailable() {
    const char *device = getenv("WLCSIM_FUSE_DEVICE");
    if (device == nullptr || *device == '\0') device = "/dev/fuse";
    return access(device, F_OK) == 0;
}

bool Testbed::start(const Options &options) {
    if (running() || !dir_.empty()) stop();
    error_.clear();
    const std::string base = temporaryBase();
    removeStaleDirectories(base);
    dir_ = temporaryDirectory(base, &ownerLock_);
    if (dir_.empty()) {
        error_ = std::string("cannot make a temporary directory: ") + strerror(errno);
        return false;
    }
    mount_ = dir_ + "/mnt";
    tracePath_ = dir_ + "/trace.jsonl";
    logPath_ = dir_ + "/wlcsim.log";
    mkdir(mount_.c_str(), 0755);

    std::vector<std::string> argv = {executable(options), mount_, "--trace", tracePath_};
    if (!options.scenarioJson.empty()) {
        scenarioPath_ = dir_ + "/scenario.json";
        std::ofstream(scenarioPath_) << options.scenarioJson;
        argv.insert(argv.end(), {"--scenario", scenarioPath_});
    } else if (!options.scenarioFile.empty()) {
        argv.insert(argv.end(), {"--scenario", options.scenarioFile});
    }
    argv.insert(argv.end(), options.args.begin(), options.args.end());

    fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        error_ = std::string("fork: ") + strerror(errno);
        stop();
        return false;
    }
    if (pid == 0) {
        // The simulator unmounts itself when the test process dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        std::vector<char *> cargv;
        cargv.reserve(argv.size() + 1);
        for (std::string &a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        fprintf(stderr, "exec %s: %s\n", cargv[0], strerror(errno));
        _exit(127);
    }
    pid_ = pid;

    const std::string ready = mount_ + "/control/state";
    long long deadline = nowMs() + options.mountTimeoutMs;
    while (access(ready.c_str(), F_OK) != 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            lastStatus_ = status;
            error_ = "wlcsim exited before mounting: " + log();
            stop();
            return false;
        }
        if (nowMs() >= deadline) {
            error_ =
                "wlcsim did not mount within " + std::to_string(options.mountTimeoutMs) + " ms: " + log();
            stop();
            return false;
        }
        sleepMs(5);
    }
    if (options.exportEnvironment) exportEnvironment();
    return true;
}

int Testbed::stop(int signal) {
    int status = -1;
    if (pid_ > 0) {
        kill(pid_, signal);
        if (!reap(pid_, 5000, &status)) {
            kill(pid_, SIGKILL);
            reap(pid_, 5000, &status);
        }
        pid_ = -1;
        lastStatus_ = status;
    }
    if (!dir_.empty()) {
        lastLog_ = slurp(logPath_);
        // Normally wlcsim has unmounted itself; after a SIGKILL it cannot.
        removeDirectory(dir_);
        if (ownerLock_ >= 0) close(ownerLock_);
        ownerLock_ = -1;
        dir_.clear();
        mount_.clear();
        scenarioPath_.clear();
    }
    return status;
}

bool Testbed::exitedCleanly() const {
    return lastStatus_ == -1 || (WIFEXITED(lastStatus_) && WEXITSTATUS(lastStatus_) == 0);
}

std::string Testbed::log() const { return dir_.empty() ? lastLog_ : slurp(logPath_); }

std::vector<std::pair<std::string, std::string>> Testbed::environment() const {
    return {{"VENDOR_VELTRA_WLC_DEV_DIR", deviceDir()},
            {"VENDOR_VELTRA_WLC_PSP_DIR", powerSupplyDir()},
            {"VENDOR_VELTRA_BATT_PSP_DIR", batteryDir()}};
}

void Testbed::exportEnvironment() const {
    for (const auto &[name, value] : environment())
        setenv(name.c_str(), value.c_str(), 1);
}

std::string Testbed::path(const std::string &attr) const {
    if (attr == "serial_number") return powerSupplyDir() + "/serial_number";
    if (attr.rfind("battery/", 0) == 0) return mount_ + "/" + attr;
    return deviceDir() + "/" + attr;
}

bool Testbed::command(const std::string &line) const {
    int fd = open((mount_ + "/control/ctl").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text = line + "\n";
    ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    return n == static_cast<ssize_t>(text.size());
}

void Testbed::control(const std::string &line) const {
    if (command(line)) return;
    // wlcsim traces every command with the reason of a refusal.
    std::string reason = "refused";
    std::vector<TraceEvent> controls = events("control");
    if (!controls.empty() && !controls.back().error.empty()) reason = controls.back().error;
    throw TestbedError("wlcsim refused '" + line + "': " + reason);
}

void Testbed::fault(Fault f) const { control(std::string("fault ") + faultName(f)); }
void Testbed::faultOnce(Fault f) const { control(std::string("fault once ") + faultName(f)); }
void Testbed::faultTimes(int times, Fault f) const {
    control("fault times " + std::to_string(times) + " " + faultName(f));
}
void Testbed::refuse(const std::string &attr, const std::string &errnoName) const {
    control("fault refuse " + attr + " " + errnoName);
}
void Testbed::missing(const std::string &attr) const { control("fault missing " + attr); }
void Testbed::errorFrame(int code) const { control("fault error_frame " + std::to_string(code)); }
void Testbed::spurious(const std::string &flag, int wakes) const {
    control("fault spurious_" + flag + " " + std::to_string(wakes));
}
void Testbed::trailingBytes(int count) const { control("fault trailing_bytes " + std::to_string(count)); }
void Testbed::rxlenExcess(int extra) const { control("fault rxlen_excess " + std::to_string(extra)); }
void Testbed::wrongType(int type) const {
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
    control("at " + std::to_string(ms) + "ms " + command);
}
void Testbed::cancelTimed() const { control("at cancel"); }
void Testbed::reset() const { control("reset"); }

std::string Testbed::read(const std::string &attr) const { return slurp(path(attr)); }

State Testbed::state() const {
    State state;
    state.json = slurp(mount_ + "/control/state");
    nlohmann::json parsed = nlohmann::json::parse(state.json, nullptr, false);
    if (!parsed.is_object()) throw TestbedError("wlcsim testbed: control/state is not JSON");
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
    std::vector<TraceEvent> events;
    std::istringstream in(slurp(tracePath_));
    std::string line;
    size_t index = 0;
    while (std::getline(in, line)) {
        if (index++ < fromMark) continue;
        // Every line is an event, so that marks count lines; one the trace
        // reader does not take (capture/trace_record.h) has only its text.
        TraceEvent event;
        capture::TraceRecord record;
        if (capture::parseTraceRecord(line, &record)) {
            event.tsNs = record.tsNs;
            event.ev = std::move(record.ev);
            event.attr = std::move(record.attr);
            event.path = std::move(record.path);
            event.hex = capture::encodeHex(record.bytes);
            event.data = std::move(record.data);
            event.error = std::move(record.error);
            event.mode = std::move(record.mode);
            event.what = std::move(record.what);
            event.cmd = std::move(record.cmd);
            event.ok = record.ok;
            event.spurious = record.spurious;
            event.fh = record.fh;
            event.offset = record.offset.value_or(-1);
            event.result = record.result;
            event.pid = record.pid > 0 ? record.pid : -1;
        }
        event.json = std::move(line);
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<TraceEvent> Testbed::events(const std::string &ev, const std::string &attr,
                                        size_t fromMark) const {
    std::vector<TraceEvent> out;
    for (TraceEvent &e : trace(fromMark)) {
        if (e.ev != ev) continue;
        if (!attr.empty() && e.attr != attr) continue;
        out.push_back(std::move(e));
    }
    return out;
}

TraceEvent Testbed::waitFor(const std::string &ev, const std::string &attr, size_t fromMark,
                            int timeoutMs) const {
    std::string what = "no \"" + ev + "\" event";
    if (!attr.empty()) what += " on " + attr;
    what += " in the trace";
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        // Whether wlcsim still runs is asked before the trace is read, so
        // that an event it traced just before it ended is still found.
        bool ended = pid_ <= 0;
        if (!ended) {
            siginfo_t info{};
            ended = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == pid_;
        }
        std::vector<TraceEvent> found = events(ev, attr, fromMark);
        if (!found.empty()) return found.front();
        if (ended) {
            std::string log = this->log();
            while (!log.empty() && (log.back() == '\n' || log.back() == ' '))
                log.pop_back();
            throw TestbedError(what + ": wlcsim ended first" + (log.empty() ? "" : ": " + log));
        }
        if (nowMs() >= deadline) throw TestbedError(what + " within " + std::to_string(timeoutMs) + " ms");
        sleepMs(2);
    }
}

}  // namespace wlcsim
