// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Micro-benchmarks of the library's pure functions (CRC-8, frame building and
// checking, TLV lookup) and of the status reads, which include opening,
// reading and closing one attribute file in a temporary directory.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

#include "framing/packet_frame.h"
#include "wlcproto.h"

namespace {

std::vector<uint8_t> patternBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// --- CRC-8 -----------------------------------------------------------------

// 3 bytes: an empty frame's header, length and CRC; 128: the largest frame the
// library builds; 257: the largest answer frame's covered bytes.
void BM_crc8(benchmark::State &state) {
    const std::vector<uint8_t> data = patternBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint8_t crc = crc8(0xFF, data.data(), static_cast<uint32_t>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_crc8)->Arg(3)->Arg(128)->Arg(257);

// --- Packet frame -----------------------------------------------------------

// Builds a frame of N payload bytes (header, CRC, two debug log calls that
// the log level drops; the payload's hex dump is not built for them).
void BM_prepareFrame(benchmark::State &state) {
    const std::vector<uint8_t> payload = patternBytes(static_cast<size_t>(state.range(0)));
    uint8_t frame[WLC_BUFFER_SIZE];
    for (auto _ : state) {
        size_t length = payload.size();
        WlcStatus status = wlc::prepareOrvelPacket(0x05, payload.data(), &length, frame);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_prepareFrame)->Arg(0)->Arg(2)->Arg(32)->Arg(WLC_MAX_FRAME_PAYLOAD);

// The same with debug lines shown (written to /dev/null): the hex dump and
// both lines are formatted and written.
void BM_prepareFrameDebugShown(benchmark::State &state) {
    const std::vector<uint8_t> payload = patternBytes(static_cast<size_t>(state.range(0)));
    uint8_t frame[WLC_BUFFER_SIZE];
    fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    FILE *devNull = fopen("/dev/null", "w");
    if (savedStderr < 0 || devNull == nullptr) {
        state.SkipWithError("cannot redirect stderr");
        if (devNull != nullptr) fclose(devNull);
        if (savedStderr >= 0) close(savedStderr);
        return;
    }
    dup2(fileno(devNull), STDERR_FILENO);
    setenv("WLCPROTO_LOG_LEVEL", "debug", 1);
    for (auto _ : state) {
        size_t length = payload.size();
        WlcStatus status = wlc::prepareOrvelPacket(0x05, payload.data(), &length, frame);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(frame);
    }
    setenv("WLCPROTO_LOG_LEVEL", "silent", 1);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    fclose(devNull);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_prepareFrameDebugShown)->Arg(0)->Arg(WLC_MAX_FRAME_PAYLOAD);

// Checks an answer frame of N payload bytes: the frame just built passes the
// checker unchanged (same sequence number, valid CRC).
void BM_handleFrame(benchmark::State &state) {
    const std::vector<uint8_t> payload = patternBytes(static_cast<size_t>(state.range(0)));
    uint8_t frame[WLC_BUFFER_SIZE] = {};
    uint8_t unwrapped[WLC_BUFFER_SIZE];
    size_t frameLength = payload.size();
    if (wlc::prepareOrvelPacket(0x05, payload.data(), &frameLength, frame) != WLC_OK) {
        state.SkipWithError("frame not built");
        return;
    }
    for (auto _ : state) {
        size_t length = frameLength;
        WlcStatus status = wlc::handleOrvelPacket(frame, &length, unwrapped);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(unwrapped);
        if (status != WLC_OK) {
            state.SkipWithError("frame refused");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_handleFrame)->Arg(0)->Arg(2)->Arg(32)->Arg(WLC_MAX_FRAME_PAYLOAD);

// --- TLV reader -------------------------------------------------------------

// N items of 2-byte values; the tag sought is on the last item, so the walk
// visits every item.
void BM_getPacketTlv(benchmark::State &state) {
    const size_t items = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < items; ++i) {
        buffer.push_back(i + 1 == items ? 0xA5 : static_cast<uint8_t>(i % 0xA0));
        buffer.push_back(2);
        buffer.push_back(0x11);
        buffer.push_back(0x22);
    }
    for (auto _ : state) {
        const uint8_t *value = nullptr;
        uint8_t valueLength = 0;
        WlcStatus status = getPacketTlv(buffer.data(), buffer.size(), 0xA5, &value, &valueLength);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(value);
        if (status != WLC_OK) {
            state.SkipWithError("tag not found");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_getPacketTlv)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Arg(255);

// --- Status reads -------------------------------------------------------------

// A driver directory with the attribute files the status reads need, on
// tmpfs (/dev/shm) where the machine has it, so no disk is involved; else in
// $TMPDIR or /tmp. Every figure below includes fopen/fgets/fclose of a real
// file: these are system-call bound, not parser bound.
std::string scratchBase() {
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char *tmp = getenv("TMPDIR");
    return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
}

class DriverDir {
public:
    DriverDir() {
        std::string pattern = scratchBase() + "/wlcbench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        root_ = pattern;
        put("serial_number", "12345678\n");
        put("alignment", "OK\n");
        put("features", "1:0\n2:1\n10:ff\n");
        put("qispec", "13\n");
        put("compatibility", "1\n");
        put("maxpower", "15\n");
        put("negopower", "10\n");
        put("txlimitreason", "0\n");
        put("fan_level", "2\n");
        put("ptmc_id", "1234\n");
        setenv("VENDOR_VELTRA_WLC_DEV_DIR", root_.c_str(), 1);
        setenv("VENDOR_VELTRA_WLC_PSP_DIR", root_.c_str(), 1);
        setenv("VENDOR_VELTRA_BATT_PSP_DIR", root_.c_str(), 1);
        if (initWlcProto() != 0) {
            fprintf(stderr, "initWlcProto failed\n");
            abort();
        }
    }
    ~DriverDir() {
        nftw(
            root_.c_str(),
            [](const char *path, const struct stat *, int, struct FTW *) { return remove(path); }, 8,
            FTW_DEPTH | FTW_PHYS);
    }

    void put(const char *name, const char *text) {
        std::string path = root_ + "/" + name;
        FILE *file = fopen(path.c_str(), "w");
        if (file == nullptr || fputs(text, file) < 0 || fclose(file) != 0) {
            perror(path.c_str());
            abort();
        }
    }

private:
    std::string root_;
};

DriverDir *driverDir = nullptr;

void BM_isDevicePresent(benchmark::State &state) {
    for (auto _ : state) {
        uint8_t type = 0;
        uint32_t value = 0;
        WlcStatus status = isDevicePresent(&type, &value);
        benchmark::DoNotOptimize(status);
        if (status != WLC_OK) {
            state.SkipWithError("isDevicePresent failed");
            break;
        }
    }
}
BENCHMARK(BM_isDevicePresent);

void BM_getPTMC(benchmark::State &state) {
    for (auto _ : state) {
        uint32_t ptmc = 0;
        WlcStatus status = getPTMC(&ptmc);
        benchmark::DoNotOptimize(status);
        if (status != WLC_OK) {
            state.SkipWithError("getPTMC failed");
            break;
        }
    }
}
BENCHMARK(BM_getPTMC);

// Alignment texts of each form: a state word, a percentage, an X-Y pair.
void BM_getWLCAlignment(benchmark::State &state) {
    static const char *const kTexts[] = {"OK\n", "75\n", "(12,-5)\n"};
    driverDir->put("alignment", kTexts[state.range(0)]);
    state.SetLabel(std::string("\"") +
                   std::string(kTexts[state.range(0)], strlen(kTexts[state.range(0)]) - 1) + "\"");
    for (auto _ : state) {
        uint8_t alignment = 0;
        int8_t percentage = 0;
        int32_t x = 0;
        int32_t y = 0;
        WlcStatus status = getWLCAlignment(&alignment, &percentage, &x, &y);
        benchmark::DoNotOptimize(status);
        if (status != WLC_OK) {
            state.SkipWithError("getWLCAlignment failed");
            break;
        }
    }
}
BENCHMARK(BM_getWLCAlignment)->DenseRange(0, 2);

// The feature on the first line, on the third line, and one that no line
// holds (the whole attribute is read).
void BM_getFeature(benchmark::State &state) {
    static const uint64_t kFeatures[] = {0x1, 0x10, 0x99};
    const uint64_t feature = kFeatures[state.range(0)];
    state.SetLabel(state.range(0) == 2 ? "absent" : "line " + std::to_string(state.range(0) == 0 ? 1 : 3));
    for (auto _ : state) {
        uint64_t value = 0;
        WlcStatus status = getFeature(feature, &value);
        benchmark::DoNotOptimize(status);
        if (status != WLC_OK) {
            state.SkipWithError("getFeature failed");
            break;
        }
    }
}
BENCHMARK(BM_getFeature)->DenseRange(0, 2);

void BM_getWlcInfo(benchmark::State &state) {
    for (auto _ : state) {
        int32_t value = 0;
        WlcStatus status = getWlcInfo(WLC_INFO_MAXPOWER, &value);
        benchmark::DoNotOptimize(status);
        if (status != WLC_OK) {
            state.SkipWithError("getWlcInfo failed");
            break;
        }
    }
}
BENCHMARK(BM_getWlcInfo);

void BM_getFanLevelHint(benchmark::State &state) {
    for (auto _ : state) {
        int32_t level = 0;
        WlcStatus status = getFanLevelHint(&level);
        benchmark::DoNotOptimize(status);
        if (status != WLC_OK) {
            state.SkipWithError("getFanLevelHint failed");
            break;
        }
    }
}
BENCHMARK(BM_getFanLevelHint);

}  // namespace

int main(int argc, char **argv) {
    // Measure the work, not the log: debug lines are dropped unless asked for.
    setenv("WLCPROTO_LOG_LEVEL", "silent", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    DriverDir directory;
    driverDir = &directory;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    driverDir = nullptr;
    return 0;
}
