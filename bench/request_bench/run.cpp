// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// run: CPU time and heap calls per request, against the simulator or plain files.
#include "request_bench.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../alloc_counter.h"

namespace wlcbench {

namespace {

// A plain-file driver directory.

// The attribute files of the request path as plain files on tmpfs. Nothing
// answers: before each request the answer is written in place, an echo of
// the request's payload framed with the sequence number the library will
// use next (it counts up from 1 in a freshly loaded library).
class PlainDriver {
public:
    // Creates the directory, fills it, points the environment at it and only then runs
    // initWlcProto(), so anything the library reads from these variables at start-up is already in
    // place. rxdata and rxlen are not created here, since prepareAnswer() writes them before each
    // request.
    PlainDriver() {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/wlcbench-driver.XXXXXX";
        // mkdtemp() replaces the trailing Xs inside the string itself, so pattern holds the real
        // directory name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp: " + std::string(strerror(errno)));
        root_ = pattern;
        for (const char *name : {"txdata", "txlen", "stream", "authtype", "ccreset"})
            put(name, "");
        put("wpc_ready", "1\n");
        // Both done flags start out set and nothing in this class clears them, so the driver side
        // adds no delay to a request.
        put("txdone", "1\n");
        put("rxdone", "1\n");
        setenv("VENDOR_VELTRA_WLC_DEV_DIR", root_.c_str(), 1);
        setenv("VENDOR_VELTRA_WLC_PSP_DIR", root_.c_str(), 1);
        setenv("VENDOR_VELTRA_BATT_PSP_DIR", root_.c_str(), 1);
        // The last argument 0 keeps a log level the caller has already exported, while the
        // directory variables above are overwritten.
        setenv("WLCPROTO_LOG_LEVEL", "silent", 0);
        if (initWlcProto() != 0) fail("initWlcProto failed");
    }
    ~PlainDriver() {
        // rmdir() removes only an empty directory, so a file name newly passed to put() must be
        // added to this list too.
        for (const char *name : {"txdata", "txlen", "stream", "authtype", "ccreset", "wpc_ready", "txdone",
                                 "rxdone", "rxlen", "rxdata"}) {
            unlink((root_ + "/" + name).c_str());
        }
        rmdir(root_.c_str());
    }

    // The answer to the next request of @p kind with @p payload.
    void prepareAnswer(Kind kind, const uint8_t *payload, size_t length) {
        // Call this exactly once before each request, because a framed answer moves sequence_ on
        // by one and a skipped or extra call puts it out of step with the library.
        std::string answer;
        if (kind == Kind::kAuth) {
            // An authentication answer is the bare message, with no header or checksum, and leaves
            // sequence_ alone.
            answer.assign(reinterpret_cast<const char *>(payload), length);
        } else {
            // The counter has three bits: from 0 it gives 1 for the first answer, runs up to 7 and
            // then wraps to 0.
            sequence_ = static_cast<uint8_t>((sequence_ + 1) % 8);
            const uint8_t type = kind == Kind::kProp ? 0x05 : 0x06;
            // The type fills the low five bits and the sequence number the top three: a kProp
            // answer with sequence 1 starts with 0x05 | 0x20 = 0x25.
            answer.push_back(static_cast<char>(type | (sequence_ << 5)));
            answer.push_back(static_cast<char>(length));
            answer.append(reinterpret_cast<const char *>(payload), length);
            // The checksum covers header, length and payload, so it is taken once those are in and
            // before it is appended itself. An 8-byte payload gives 1 + 1 + 8 + 1 = 11 bytes, and
            // rxlen then reads "11".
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
        // O_TRUNC drops the previous text, so a shorter answer leaves no tail of a longer one
        // behind.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            fail(path + ": " + strerror(errno));
        }
        close(fd);
    }

    std::string root_;
    uint8_t sequence_ = 0;  // the library's txSequence, followed
};

}  // namespace

int commandRun(int argc, char **argv) {
    if (argc < 3) fail("usage: run MOUNT KIND COUNT [--delays TX,RX] [--mark]");
    const std::string mount = argv[0];
    const std::string kindName = argv[1];
    const Kind kind = parseKind(kindName);
    // atoi() gives 0 for text that is not a number, which the check on count below then rejects.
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

    // Looked up at run time so that the program also works without the allocation counter loaded.
    // The pointer is then null, and the heap figures are left out of the output.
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
    // Room for all samples is reserved up front, so storing them does not reallocate between
    // requests.
    cpuNs.reserve(count);
    wallNs.reserve(count);
    heapAllocs.reserve(count);
    heapFrees.reserve(count);
    heapBytes.reserve(count);

    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    for (int i = 0; i < count; ++i) {
        // The answer files are written before any clock is read, which keeps their cost out of the
        // per-request figures.
        prepare();
        WlcAllocCounts a0{}, a1{};
        // The readings nest: wall clock outermost, then CPU clock, heap counters and marks, undone
        // in reverse after the request. Keep the two sides mirrored when adding a reading.
        const int64_t wall0 = clockNs(CLOCK_MONOTONIC);
        const int64_t cpu0 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        if (allocCounts != nullptr) allocCounts(&a0);
        // The result is ignored: the call exists to leave its path in a system call trace, where
        // commandSyscalls() looks for it.
        if (mark) access(kMarkBegin, F_OK);
        status = request.send();
        if (mark) access(kMarkEnd, F_OK);
        if (allocCounts != nullptr) allocCounts(&a1);
        const int64_t cpu1 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        const int64_t wall1 = clockNs(CLOCK_MONOTONIC);
        if (status != WLC_OK)
            fail(kindName + " request " + std::to_string(i) + ": status " + std::to_string(status));
        cpuNs.push_back(cpu1 - cpu0);
        wallNs.push_back(wall1 - wall0);
        if (allocCounts != nullptr) {
            // A realloc counts as one allocation here, alongside malloc, calloc and the aligned
            // calls.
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
    // A mean over the whole loop, prepare() included, unlike the sampled figures: 300 switches in
    // 200 requests give 1.5.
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

}  // namespace wlcbench
