// The request path against the driver simulator (wlcsim): CPU time, heap
// calls and system calls per request, how soon the library returns once a
// done flag rises, how exactly it keeps the 250 ms request gap, and what a
// long wait costs in CPU.
//
// Each subcommand prints one JSON object on stdout; scripts/run-bench.sh
// collects them and "report" turns them into the table.
//
//   run MOUNT KIND COUNT [--delays TX,RX] [--mark]
//       COUNT measured requests of KIND (prop, bidi, auth) after one
//       warm-up request, with the simulator's done-flag delays set to TX and
//       RX ms (default 0,0: the pad answers at once). With --mark each
//       measured request is bracketed by two access() calls on
//       /wlcbench-mark/... so that an strace log can be cut per request.
//       Heap calls are counted when alloc_counter.so is preloaded.
//       MOUNT "--plain" runs against plain files on tmpfs instead: both done
//       flags read 1 and the answer for the next request is put in place
//       before each one, so the figures show the library with the cheapest
//       file I/O the kernel has, without the simulator's FUSE round trips.
//   wait MOUNT WAIT_MS [REPEAT]
//       A proprietary request whose answer comes WAIT_MS after txdone, next
//       to one answered at once and one after 10 ms, REPEAT times: wall and
//       process CPU time, and how often the process was woken.
//   syscalls STRACE_LOG
//       System calls per marked request, from `strace -f -o STRACE_LOG`.
//   trace TRACE [OFFSET]
//       Pacing gaps and wake-up latencies from the simulator's trace,
//       reading from byte OFFSET on.
//   report RESULTS_DIR
//       The table, from the JSON files the script saved in RESULTS_DIR.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "alloc_counter.h"
#include "wlcproto.h"

using nlohmann::json;

namespace {

constexpr const char *kMarkBegin = "/wlcbench-mark/begin";
constexpr const char *kMarkEnd = "/wlcbench-mark/end";

[[noreturn]] void fail(const std::string &message) {
    fprintf(stderr, "wlc_request_bench: %s\n", message.c_str());
    exit(1);
}

int64_t clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// min, median, max and mean of a sample, as JSON.
template <typename T>
json summary(std::vector<T> values) {
    json out = json::object();
    out["n"] = values.size();
    if (values.empty()) return out;
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (T v : values) sum += static_cast<double>(v);
    size_t n = values.size();
    double median = n % 2 == 1 ? static_cast<double>(values[n / 2])
                               : (static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) / 2;
    out["min"] = values.front();
    out["median"] = median;
    out["max"] = values.back();
    out["mean"] = sum / static_cast<double>(n);
    return out;
}

// --- The simulator ------------------------------------------------------------

void control(const std::string &mount, const std::string &commands) {
    std::string path = mount + "/control/ctl";
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) fail(path + ": " + strerror(errno));
    ssize_t written = write(fd, commands.data(), commands.size());
    int error = errno;
    close(fd);
    if (written != static_cast<ssize_t>(commands.size())) fail("control '" + commands + "': " + strerror(error));
}

void setDelays(const std::string &mount, int txdoneMs, int rxdoneMs) {
    control(mount, "delay txdone " + std::to_string(txdoneMs) + "\ndelay rxdone " + std::to_string(rxdoneMs) + "\n");
}

void pointLibraryAt(const std::string &mount) {
    setenv("VENDOR_VELTRA_WLC_DEV_DIR", (mount + "/wireless/device").c_str(), 1);
    setenv("VENDOR_VELTRA_WLC_PSP_DIR", (mount + "/wireless").c_str(), 1);
    setenv("VENDOR_VELTRA_BATT_PSP_DIR", (mount + "/battery").c_str(), 1);
    // The request path logs at debug priority only; keep stderr out of the
    // figures all the same.
    setenv("WLCPROTO_LOG_LEVEL", "silent", 0);
    if (initWlcProto() != 0) fail("initWlcProto failed");
}

// --- One request of each kind ---------------------------------------------------

enum class Kind { kProp, kBidi, kAuth };

Kind parseKind(const std::string &name) {
    if (name == "prop") return Kind::kProp;
    if (name == "bidi") return Kind::kBidi;
    if (name == "auth") return Kind::kAuth;
    fail("unknown request kind '" + name + "' (prop, bidi, auth)");
}

struct Request {
    Kind kind;
    uint8_t payload[16];
    uint8_t response[WLC_BUFFER_SIZE];

    explicit Request(Kind k) : kind(k), payload{}, response{} {
        for (size_t i = 0; i < sizeof payload; ++i) payload[i] = static_cast<uint8_t>(0x40 + i);
    }

    // An 8-byte framed payload, or a 16-byte authentication message.
    size_t length() const { return kind == Kind::kAuth ? sizeof payload : 8; }

    WlcStatus send(int32_t timeoutMs = 5000) {
        size_t capacity = sizeof response;
        switch (kind) {
        case Kind::kProp: return sendPropRequest(0x05, payload, length(), response, &capacity, timeoutMs);
        case Kind::kBidi: return sendBidiRequest(0x06, payload, length(), response, &capacity);
        case Kind::kAuth: return sendWpcAuthRequest(25, payload, length(), response, &capacity, timeoutMs);
        }
        return WLC_ERR_INVALID;
    }
};

// --- A plain-file driver directory --------------------------------------------------

// The attribute files of the request path as plain files on tmpfs. Nothing
// answers: before each request the answer is written in place, an echo of
// the request's payload framed with the sequence number the library will
// use next (it counts up from 1 in a freshly loaded library).
class PlainDriver {
public:
    PlainDriver() {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/wlcbench-driver.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp: " + std::string(strerror(errno)));
        root_ = pattern;
        for (const char *name : {"txdata", "txlen", "stream", "authtype", "ccreset"}) put(name, "");
        put("wpc_ready", "1\n");
        put("txdone", "1\n");
        put("rxdone", "1\n");
        setenv("VENDOR_VELTRA_WLC_DEV_DIR", root_.c_str(), 1);
        setenv("VENDOR_VELTRA_WLC_PSP_DIR", root_.c_str(), 1);
        setenv("VENDOR_VELTRA_BATT_PSP_DIR", root_.c_str(), 1);
        setenv("WLCPROTO_LOG_LEVEL", "silent", 0);
        if (initWlcProto() != 0) fail("initWlcProto failed");
    }
    ~PlainDriver() {
        for (const char *name : {"txdata", "txlen", "stream", "authtype", "ccreset", "wpc_ready", "txdone",
                                 "rxdone", "rxlen", "rxdata"}) {
            unlink((root_ + "/" + name).c_str());
        }
        rmdir(root_.c_str());
    }

    // The answer to the next request of @p kind with @p payload.
    void prepareAnswer(Kind kind, const uint8_t *payload, size_t length) {
        std::string answer;
        if (kind == Kind::kAuth) {
            answer.assign(reinterpret_cast<const char *>(payload), length);
        } else {
            sequence_ = static_cast<uint8_t>((sequence_ + 1) % 8);
            const uint8_t type = kind == Kind::kProp ? 0x05 : 0x06;
            answer.push_back(static_cast<char>(type | (sequence_ << 5)));
            answer.push_back(static_cast<char>(length));
            answer.append(reinterpret_cast<const char *>(payload), length);
            const uint8_t crc = crc8(0xFF, reinterpret_cast<const uint8_t *>(answer.data()),
                                     static_cast<uint32_t>(answer.size()));
            answer.push_back(static_cast<char>(crc));
        }
        put("rxdata", answer);
        put("rxlen", std::to_string(answer.size()) + "\n");
    }

private:
    void put(const char *name, const std::string &text) {
        std::string path = root_ + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            fail(path + ": " + strerror(errno));
        }
        close(fd);
    }

    std::string root_;
    uint8_t sequence_ = 0;  // the library's txSequence, followed
};

// --- run ------------------------------------------------------------------------

int commandRun(int argc, char **argv) {
    if (argc < 3) fail("usage: run MOUNT KIND COUNT [--delays TX,RX] [--mark]");
    const std::string mount = argv[0];
    const std::string kindName = argv[1];
    const Kind kind = parseKind(kindName);
    const int count = atoi(argv[2]);
    int txdoneMs = 0;
    int rxdoneMs = 0;
    bool mark = false;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--mark") == 0) {
            mark = true;
        } else if (strcmp(argv[i], "--delays") == 0 && i + 1 < argc) {
            if (sscanf(argv[++i], "%d,%d", &txdoneMs, &rxdoneMs) != 2) fail("--delays TX,RX");
        } else {
            fail(std::string("unknown option ") + argv[i]);
        }
    }
    if (count < 1) fail("COUNT must be at least 1");

    auto allocCounts = reinterpret_cast<WlcAllocCountsFn>(dlsym(RTLD_DEFAULT, "wlc_alloc_counts"));

    const bool plain = mount == "--plain";
    std::unique_ptr<PlainDriver> plainDriver;
    if (plain) {
        plainDriver = std::make_unique<PlainDriver>();
    } else {
        pointLibraryAt(mount);
        setDelays(mount, txdoneMs, rxdoneMs);
    }

    Request request(kind);
    auto prepare = [&] {
        if (plain) plainDriver->prepareAnswer(kind, request.payload, request.length());
    };
    // Warm-up: first use of every code path, and it sets the pacing deadline
    // so every measured request is a paced one.
    prepare();
    WlcStatus status = request.send();
    if (status != WLC_OK) fail("warm-up " + kindName + " request: status " + std::to_string(status));

    std::vector<int64_t> cpuNs, wallNs;
    std::vector<uint64_t> heapAllocs, heapFrees, heapBytes;
    cpuNs.reserve(count);
    wallNs.reserve(count);
    heapAllocs.reserve(count);
    heapFrees.reserve(count);
    heapBytes.reserve(count);

    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    for (int i = 0; i < count; ++i) {
        prepare();
        WlcAllocCounts a0{}, a1{};
        const int64_t wall0 = clockNs(CLOCK_MONOTONIC);
        const int64_t cpu0 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        if (allocCounts != nullptr) allocCounts(&a0);
        if (mark) access(kMarkBegin, F_OK);
        status = request.send();
        if (mark) access(kMarkEnd, F_OK);
        if (allocCounts != nullptr) allocCounts(&a1);
        const int64_t cpu1 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        const int64_t wall1 = clockNs(CLOCK_MONOTONIC);
        if (status != WLC_OK) fail(kindName + " request " + std::to_string(i) + ": status " + std::to_string(status));
        cpuNs.push_back(cpu1 - cpu0);
        wallNs.push_back(wall1 - wall0);
        if (allocCounts != nullptr) {
            heapAllocs.push_back((a1.mallocs - a0.mallocs) + (a1.callocs - a0.callocs) +
                                 (a1.reallocs - a0.reallocs) + (a1.alignedAllocs - a0.alignedAllocs));
            heapFrees.push_back(a1.frees - a0.frees);
            heapBytes.push_back(a1.bytes - a0.bytes);
        }
    }
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);

    json out;
    out["kind"] = kindName;
    out["requests"] = count;
    out["target"] = plain ? "plain" : "wlcsim";
    out["delays_ms"] = {txdoneMs, rxdoneMs};
    out["cpu_ns"] = summary(cpuNs);
    out["wall_ns"] = summary(wallNs);
    out["voluntary_switches_per_request"] =
        static_cast<double>(usageAfter.ru_nvcsw - usageBefore.ru_nvcsw) / count;
    if (allocCounts != nullptr) {
        out["heap_allocs"] = summary(heapAllocs);
        out["heap_frees"] = summary(heapFrees);
        out["heap_bytes"] = summary(heapBytes);
    }
    printf("%s\n", out.dump().c_str());
    return 0;
}

// --- wait -----------------------------------------------------------------------

constexpr int kShortWaitMs = 10;

int commandWait(int argc, char **argv) {
    if (argc < 2) fail("usage: wait MOUNT WAIT_MS [REPEAT]");
    const std::string mount = argv[0];
    const int waitMs = atoi(argv[1]);
    const int repeat = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    pointLibraryAt(mount);
    Request request(Kind::kProp);

    setDelays(mount, 0, 0);
    if (request.send() != WLC_OK) fail("warm-up request failed");

    struct Sample {
        std::vector<int64_t> wallNs, cpuNs, switches;
    };
    auto timed = [&](Sample &into) {
        rusage usage0{}, usage1{};
        getrusage(RUSAGE_SELF, &usage0);
        const int64_t wall0 = clockNs(CLOCK_MONOTONIC);
        const int64_t cpu0 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        WlcStatus status = request.send(waitMs + 5000);
        const int64_t cpu1 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        const int64_t wall1 = clockNs(CLOCK_MONOTONIC);
        getrusage(RUSAGE_SELF, &usage1);
        if (status != WLC_OK) fail("request failed: status " + std::to_string(status));
        into.wallNs.push_back(wall1 - wall0);
        into.cpuNs.push_back(cpu1 - cpu0);
        into.switches.push_back(usage1.ru_nvcsw - usage0.ru_nvcsw);
    };

    // The same request answered at once, after a short wait and after the
    // long one. Short and long take the same path (one poll, one reopen of
    // rxdone), so their difference is what the length of a wait costs: CPU
    // time, and the times the thread was woken (voluntary context switches).
    Sample immediate, shortWait, longWait;
    for (int i = 0; i < repeat; ++i) {
        setDelays(mount, 0, 0);
        timed(immediate);
        setDelays(mount, 0, kShortWaitMs);
        timed(shortWait);
        setDelays(mount, 0, waitMs);
        timed(longWait);
    }
    setDelays(mount, 0, 0);

    auto toJson = [](const Sample &sample) {
        json out;
        out["wall_ns"] = summary(sample.wallNs);
        out["cpu_ns"] = summary(sample.cpuNs);
        out["voluntary_switches"] = summary(sample.switches);
        return out;
    };
    json out;
    out["wait_ms"] = waitMs;
    out["short_wait_ms"] = kShortWaitMs;
    out["immediate"] = toJson(immediate);
    out["short"] = toJson(shortWait);
    out["waiting"] = toJson(longWait);
    printf("%s\n", out.dump().c_str());
    return 0;
}

// --- syscalls -------------------------------------------------------------------

// The system call named on one line of `strace -f -o` output, or "" for a
// line that is no call of its own (a resumed call, a signal, an exit).
std::string syscallName(const std::string &line) {
    size_t i = 0;
    while (i < line.size() && isdigit(static_cast<unsigned char>(line[i]))) ++i;  // pid
    while (i < line.size() && line[i] == ' ') ++i;
    if (line.compare(i, 4, "<...") == 0 || line.compare(i, 3, "+++") == 0 || line.compare(i, 3, "---") == 0) {
        return "";
    }
    size_t start = i;
    while (i < line.size() && (isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
    if (i == start || i >= line.size() || line[i] != '(') return "";
    return line.substr(start, i - start);
}

int commandSyscalls(int argc, char **argv) {
    if (argc < 1) fail("usage: syscalls STRACE_LOG");
    std::ifstream log(argv[0]);
    if (!log) fail(std::string(argv[0]) + ": cannot read");

    std::vector<std::map<std::string, int>> requests;
    bool inside = false;
    std::string line;
    while (std::getline(log, line)) {
        if (line.find(kMarkBegin) != std::string::npos) {
            requests.emplace_back();
            inside = true;
            continue;
        }
        if (line.find(kMarkEnd) != std::string::npos) {
            inside = false;
            continue;
        }
        if (!inside) continue;
        std::string name = syscallName(line);
        if (!name.empty()) ++requests.back()[name];
    }
    if (requests.empty()) fail(std::string(argv[0]) + ": no marked requests");

    std::vector<int> totals, polls;
    for (const auto &calls : requests) {
        int total = 0;
        for (const auto &entry : calls) total += entry.second;
        totals.push_back(total);
        auto poll = calls.find("poll");
        auto ppoll = calls.find("ppoll");
        polls.push_back((poll != calls.end() ? poll->second : 0) + (ppoll != calls.end() ? ppoll->second : 0));
    }
    // The breakdown of one request whose total is the median.
    std::vector<int> sorted = totals;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted[sorted.size() / 2];
    size_t typical = std::find(totals.begin(), totals.end(), median) - totals.begin();

    json out;
    out["total"] = summary(totals);
    out["polls"] = summary(polls);
    out["typical"] = requests[typical];
    out["typical_total"] = median;
    out["typical_polls"] = polls[typical];
    printf("%s\n", out.dump().c_str());
    return 0;
}

// --- trace ----------------------------------------------------------------------

bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// Walks the simulator's trace request by request (a request is known by its
// "tx" event, the txlen write that starts the transmission):
// - wake-up: a done flag the library first read as not set, then rose
//   ("change" to "1"); latency from that change to the library's read that
//   saw "1", and for rxdone on to the read of the answer bytes;
// - pacing: from the read of the answer (the rxdata read after rxlen) to the
//   next request's first driver access that the pacing governs. The
//   proprietary and authentication requests read wpc_ready before their
//   pacing wait, so wpc_ready does not count.
int commandTrace(int argc, char **argv) {
    if (argc < 1) fail("usage: trace TRACE [OFFSET]");
    std::ifstream trace(argv[0]);
    if (!trace) fail(std::string(argv[0]) + ": cannot read");
    if (argc > 1) trace.seekg(std::stoll(argv[1]));

    struct FlagState {
        bool readSinceTx = false;  // first read after the tx seen
        bool waiting = false;      // first read found the flag not set
        int64_t riseNs = -1;       // when it rose while the library waited
        bool reopened = false;     // the library's open after the rise seen
        int polls = 0;             // poll requests during this request
    };
    std::map<std::string, FlagState> flags = {{"txdone", {}}, {"rxdone", {}}};
    std::map<std::string, std::vector<double>> wakeUs;   // flag -> change-to-read latency
    std::map<std::string, std::vector<double>> reopenUs; // flag -> change-to-reopen latency
    std::map<std::string, int> alreadySet, waited;
    std::map<std::string, std::vector<int>> pollsPerRequest;
    std::vector<double> rxdoneToAnswerUs;
    std::vector<double> gapsMs;
    std::vector<std::string> gapTargets;

    bool rxlenRead = false;      // this request's rxlen has been read
    int64_t answerReadNs = -1;   // the last answer read, until the next request starts
    int64_t rxdoneSeenNs = -1;   // when the library saw rxdone set (for the answer latency)
    int requests = 0;

    std::string line;
    while (std::getline(trace, line)) {
        if (line.empty() || line[0] != '{') continue;  // a partial first line after seeking
        json e = json::parse(line, nullptr, false);
        if (e.is_discarded() || !e.contains("ev")) continue;
        const std::string ev = e["ev"];
        const int64_t ts = e.value("ts_ns", int64_t{0});
        const std::string path = e.value("path", std::string());
        const std::string attr = e.value("attr", std::string());
        const bool driverFile = startsWith(path, "wireless/") || startsWith(path, "battery/");

        if (ev == "tx") {
            ++requests;
            for (auto &flag : flags) {
                if (requests > 1) pollsPerRequest[flag.first].push_back(flag.second.polls);
                flag.second = FlagState{};
            }
            rxlenRead = false;
            rxdoneSeenNs = -1;
            continue;
        }
        if (ev == "open" && driverFile && answerReadNs >= 0 && attr != "wpc_ready") {
            gapsMs.push_back(static_cast<double>(ts - answerReadNs) / 1e6);
            gapTargets.push_back(attr);
            answerReadNs = -1;
            continue;
        }
        auto flag = flags.find(attr);
        if (flag != flags.end()) {
            FlagState &state = flag->second;
            if (ev == "poll" && driverFile) {
                ++state.polls;
            } else if (ev == "open" && driverFile && state.riseNs >= 0 && !state.reopened) {
                state.reopened = true;
                reopenUs[attr].push_back(static_cast<double>(ts - state.riseNs) / 1e3);
            } else if (ev == "change" && !e.value("spurious", false) &&
                       startsWith(e.value("hex", std::string()), "31")) {
                if (state.waiting && state.riseNs < 0) state.riseNs = ts;
            } else if (ev == "read" && driverFile && requests > 0) {
                const bool set = startsWith(e.value("hex", std::string()), "31");
                if (!state.readSinceTx) {
                    state.readSinceTx = true;
                    state.waiting = !set;
                    ++(set ? alreadySet : waited)[attr];
                }
                if (set) {
                    if (state.riseNs >= 0) {
                        wakeUs[attr].push_back(static_cast<double>(ts - state.riseNs) / 1e3);
                        if (attr == "rxdone") rxdoneSeenNs = state.riseNs;
                        state.riseNs = -1;
                        state.reopened = false;
                    }
                    state.waiting = false;
                }
            }
            continue;
        }
        if (ev == "read" && driverFile && attr == "rxlen") {
            rxlenRead = true;
        } else if (ev == "read" && driverFile && attr == "rxdata" && rxlenRead) {
            answerReadNs = ts;
            rxlenRead = false;
            if (rxdoneSeenNs >= 0) {
                rxdoneToAnswerUs.push_back(static_cast<double>(ts - rxdoneSeenNs) / 1e3);
                rxdoneSeenNs = -1;
            }
        }
    }
    for (auto &flag : flags) {
        if (requests > 0) pollsPerRequest[flag.first].push_back(flag.second.polls);
    }

    json out;
    out["requests"] = requests;
    out["pacing_gap_ms"] = summary(gapsMs);
    int below = 0, outside = 0;
    for (double gap : gapsMs) {
        if (gap < 249.0) ++below;
        if (gap < 249.0 || gap > 251.0) ++outside;
    }
    out["pacing_below_249"] = below;
    out["pacing_outside_1ms"] = outside;
    std::map<std::string, int> targets;
    for (const auto &target : gapTargets) ++targets[target];
    out["pacing_first_access"] = targets;
    for (const char *name : {"txdone", "rxdone"}) {
        json flag;
        flag["already_set"] = alreadySet[name];
        flag["waited"] = waited[name];
        flag["wake_us"] = summary(wakeUs[name]);
        flag["reopen_us"] = summary(reopenUs[name]);
        flag["polls_per_request"] = summary(pollsPerRequest[name]);
        out[name] = flag;
    }
    out["rxdone_to_answer_us"] = summary(rxdoneToAnswerUs);
    printf("%s\n", out.dump().c_str());
    return 0;
}

// --- report ---------------------------------------------------------------------

json load(const std::string &path) {
    std::ifstream file(path);
    if (!file) return json();
    json value = json::parse(file, nullptr, false);
    return value.is_discarded() ? json() : value;
}

double num(const json &value, const char *key, double otherwise = -1) {
    if (!value.is_object() || !value.contains(key) || !value[key].is_number()) return otherwise;
    return value[key].get<double>();
}

// "median [min-max]" of a summary, scaled.
std::string spread(const json &s, double scale, int decimals) {
    if (!s.is_object() || num(s, "n", 0) == 0) return "-";
    char text[96];
    snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, num(s, "median") * scale, decimals,
             num(s, "min") * scale, decimals, num(s, "max") * scale);
    return text;
}

// System calls that the attribute sequence needs when both done flags are
// already set at their first read; each wait on a flag adds a poll and the
// re-read through a fresh descriptor (close, open, read).
//   wpc_ready: open read close                   3  (prop, auth)
//   pacing sleep: nanosleep                      1  (clock_gettime is vDSO)
//   authtype: access open write close            4  (auth)
//   rxdata discard: open read close              3
//   stream: access open write close              4  (prop, auth)
//   txdata: open write close                     3
//   txlen: open write close                      3
//   txdone, rxdone: open read close              3 + 3
//   rxlen: open read close                       3
//   rxdata: open read close                      3
int minimumSyscalls(const std::string &kind) {
    const int common = 1 + 3 + 3 + 3 + 6 + 3 + 3;  // 22
    if (kind == "bidi") return common;
    if (kind == "prop") return common + 3 + 4;        // 29
    return common + 3 + 4 + 4;                        // 33
}
constexpr int kSyscallsPerWait = 4;

// Heap allocations a design on buffered streams cannot avoid: fopen
// allocates the FILE, one per stream (done flags are plain descriptors).
//   bidi: rxdata discard, txdata, txlen, rxlen, rxdata          5
//   prop: + wpc_ready, stream                                   7
//   auth: + authtype                                            8
int minimumAllocs(const std::string &kind) {
    if (kind == "bidi") return 5;
    if (kind == "prop") return 7;
    return 8;
}

const char *const kKinds[] = {"prop", "bidi", "auth"};

void reportMicro(const std::string &dir) {
    json micro = load(dir + "/micro.json");
    if (!micro.is_object() || !micro.contains("benchmarks")) return;
    printf("\nMicro-benchmarks (status reads include open/read/close of a tmpfs file)\n");
    printf("  %-28s %12s %14s\n", "benchmark", "ns/call", "throughput");
    for (const json &b : micro["benchmarks"]) {
        if (b.value("run_type", std::string("iteration")) != "iteration") continue;
        double ns = b.value("cpu_time", 0.0);
        std::string unit = b.value("time_unit", std::string("ns"));
        if (unit == "us") ns *= 1e3;
        if (unit == "ms") ns *= 1e6;
        char throughput[48] = "";
        if (b.contains("bytes_per_second") && b["bytes_per_second"].get<double>() > 0) {
            snprintf(throughput, sizeof throughput, "%.1f MB/s", b["bytes_per_second"].get<double>() / 1e6);
        } else if (b.contains("items_per_second")) {
            snprintf(throughput, sizeof throughput, "%.1f M items/s", b["items_per_second"].get<double>() / 1e6);
        }
        std::string name = b.value("name", std::string());
        std::string label = b.value("label", std::string());
        if (!label.empty()) name += " " + label;
        printf("  %-28s %12.1f %14s\n", name.c_str(), ns, throughput);
    }
}

void reportRequests(const std::string &dir) {
    bool any = false;
    for (const char *kind : kKinds) {
        for (const char *pass : {".run.json", ".plain.json", ".sys.json"}) {
            if (!load(dir + "/" + kind + pass).is_null()) any = true;
        }
    }
    if (!any) return;

    printf("\nRequest path, pad answering at once (median [min-max] per request)\n");
    printf("  CPU: process CPU time over the call (sleeps cost none), against wlcsim (FUSE round trips\n"
           "  included) and against plain tmpfs files; syscalls and polls counted with strace\n");
    printf("  %-5s %-20s %-20s %-12s %-16s %-8s %-12s %-8s %-12s\n", "kind", "CPU us wlcsim", "CPU us tmpfs",
           "syscalls", "minimum", "polls", "heap allocs", "minimum", "heap frees");
    for (const char *kind : kKinds) {
        json run = load(dir + "/" + kind + ".run.json");
        json plain = load(dir + "/" + kind + ".plain.json");
        json sys = load(dir + "/" + kind + ".sys.json");
        if (run.is_null() && plain.is_null() && sys.is_null()) continue;
        std::string minimum = "-";
        std::string polls = "-";
        if (sys.is_object()) {
            const int typicalPolls = sys.value("typical_polls", 0);
            minimum = std::to_string(minimumSyscalls(kind) + kSyscallsPerWait * typicalPolls);
            if (typicalPolls > 0) {
                minimum += " (" + std::to_string(minimumSyscalls(kind)) + "+" +
                           std::to_string(kSyscallsPerWait * typicalPolls) + ")";
            }
            polls = spread(sys["polls"], 1, 0);
        }
        // Heap calls do not depend on the target; take them from either run.
        const json &heap = run.is_object() && run.contains("heap_allocs") ? run : plain;
        const bool counted = heap.is_object() && heap.contains("heap_allocs");
        printf("  %-5s %-20s %-20s %-12s %-16s %-8s %-12s %-8d %-12s\n", kind,
               run.is_object() ? spread(run["cpu_ns"], 1e-3, 1).c_str() : "-",
               plain.is_object() ? spread(plain["cpu_ns"], 1e-3, 1).c_str() : "-",
               sys.is_object() ? spread(sys["total"], 1, 0).c_str() : "-", minimum.c_str(), polls.c_str(),
               counted ? spread(heap["heap_allocs"], 1, 0).c_str() : "-", minimumAllocs(kind),
               counted ? spread(heap["heap_frees"], 1, 0).c_str() : "-");
    }
    for (const char *kind : kKinds) {
        json sys = load(dir + "/" + kind + ".sys.json");
        if (!sys.is_object() || !sys.contains("typical")) continue;
        printf("  %s, one request of %d calls:", kind, sys.value("typical_total", 0));
        for (auto it = sys["typical"].begin(); it != sys["typical"].end(); ++it) {
            printf(" %s %d", it.key().c_str(), it.value().get<int>());
        }
        printf("\n");
    }
}

void reportPacing(const std::string &dir) {
    bool headed = false;
    for (const char *kind : kKinds) {
        json trace = load(dir + "/" + kind + ".trace.json");
        if (!trace.is_object()) continue;
        const json &gap = trace["pacing_gap_ms"];
        if (num(gap, "n", 0) == 0) continue;
        if (!headed) {
            printf("\nPacing: gap from one answer read to the next request's first paced driver access (ms)\n");
            printf("  %-5s %6s %9s %9s %9s %8s %12s\n", "kind", "gaps", "min", "median", "max", "<249",
                   "off by >1ms");
            headed = true;
        }
        printf("  %-5s %6.0f %9.3f %9.3f %9.3f %8d %12d\n", kind, num(gap, "n"), num(gap, "min"),
               num(gap, "median"), num(gap, "max"), trace.value("pacing_below_249", 0),
               trace.value("pacing_outside_1ms", 0));
    }
}

void reportWake(const std::string &dir) {
    json wake = load(dir + "/wake.trace.json");
    if (!wake.is_object()) return;
    json wakeRun = load(dir + "/wake.run.json");
    json wakeSys = load(dir + "/wake.sys.json");
    printf("\nWake-up: done flag raised by the simulator -> library reopens it -> reads it set\n"
           "  (us from the simulator's change event, median [min-max])\n");
    if (wakeRun.is_object() && wakeRun["delays_ms"].is_array()) {
        printf("  (simulator delays txdone %d ms, rxdone %d ms, so the library is asleep in poll)\n",
               wakeRun["delays_ms"][0].get<int>(), wakeRun["delays_ms"][1].get<int>());
    }
    for (const char *flag : {"txdone", "rxdone"}) {
        const json &f = wake[flag];
        printf("  %-7s reopen %-24s read %-24s waited %d, already set %d, FUSE polls/request %s\n", flag,
               spread(f["reopen_us"], 1, 1).c_str(), spread(f["wake_us"], 1, 1).c_str(), f.value("waited", 0),
               f.value("already_set", 0), spread(f["polls_per_request"], 1, 0).c_str());
    }
    printf("  rxdone raised -> answer bytes read: %s us\n", spread(wake["rxdone_to_answer_us"], 1, 1).c_str());
    if (wakeRun.is_object()) {
        printf("  CPU per request with these waits: %s us\n", spread(wakeRun["cpu_ns"], 1e-3, 1).c_str());
    }
    if (wakeSys.is_object()) {
        printf("  syscalls per request with these waits: %s, minimum %d (%d + %d for two waits), polls %s\n",
               spread(wakeSys["total"], 1, 0).c_str(), minimumSyscalls("prop") + 2 * kSyscallsPerWait,
               minimumSyscalls("prop"), 2 * kSyscallsPerWait, spread(wakeSys["polls"], 1, 0).c_str());
    }
}

void reportWait(const std::string &dir) {
    json wait = load(dir + "/wait.json");
    if (!wait.is_object()) return;
    printf("\nCPU while waiting: proprietary request, rxdone raised N ms after txdone (median [min-max])\n");
    const struct {
        const char *key;
        int ms;
    } rows[] = {{"immediate", 0}, {"short", wait.value("short_wait_ms", 0)}, {"waiting", wait.value("wait_ms", 0)}};
    for (const auto &row : rows) {
        const json &r = wait[row.key];
        printf("  N = %4d ms: wall %-26s ms  CPU %-26s us  switches %s\n", row.ms,
               spread(r["wall_ns"], 1e-6, 1).c_str(), spread(r["cpu_ns"], 1e-3, 1).c_str(),
               spread(r["voluntary_switches"], 1, 0).c_str());
    }
    const double extraCpu =
        num(wait["waiting"]["cpu_ns"], "median") / 1e3 - num(wait["short"]["cpu_ns"], "median") / 1e3;
    const double extraSwitches =
        num(wait["waiting"]["voluntary_switches"], "median") - num(wait["short"]["voluntary_switches"], "median");
    printf("  the %d ms longer wait adds %.1f us of CPU and %.0f context switches (medians)\n",
           wait.value("wait_ms", 0) - wait.value("short_wait_ms", 0), extraCpu, extraSwitches);
    printf("  (voluntary context switches of the process: every FUSE round trip and every wake is one)\n");
}

int commandReport(int argc, char **argv) {
    if (argc < 1) fail("usage: report RESULTS_DIR");
    const std::string dir = argv[0];
    reportMicro(dir);
    reportRequests(dir);
    reportPacing(dir);
    reportWake(dir);
    reportWait(dir);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: wlc_request_bench run|wait|syscalls|trace|report ...\n");
        return 64;
    }
    const std::string command = argv[1];
    if (command == "run") return commandRun(argc - 2, argv + 2);
    if (command == "wait") return commandWait(argc - 2, argv + 2);
    if (command == "syscalls") return commandSyscalls(argc - 2, argv + 2);
    if (command == "trace") return commandTrace(argc - 2, argv + 2);
    if (command == "report") return commandReport(argc - 2, argv + 2);
    fprintf(stderr, "wlc_request_bench: unknown command '%s'\n", command.c_str());
    return 64;
}
