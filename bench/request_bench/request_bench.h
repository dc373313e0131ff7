// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// What the request benchmark's subcommands share: the failure exit, the
// simulator's control file, one request of each kind, sample summaries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wlcproto.h"

namespace wlcbench {

using nlohmann::json;

constexpr const char *kMarkBegin = "/wlcbench-mark/begin";
constexpr const char *kMarkEnd = "/wlcbench-mark/end";

[[noreturn]] void fail(const std::string &message);

int64_t clockNs(clockid_t clock);

// min, median, max and mean of a sample, as JSON.
template <typename T>
json summary(std::vector<T> values) {
    json out = json::object();
    out["n"] = values.size();
    if (values.empty()) return out;
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (T v : values)
        sum += static_cast<double>(v);
    size_t n = values.size();
    double median = n % 2 == 1
                        ? static_cast<double>(values[n / 2])
                        : (static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) / 2;
    out["min"] = values.front();
    out["median"] = median;
    out["max"] = values.back();
    out["mean"] = sum / static_cast<double>(n);
    return out;
}

// The simulator's control file, its done-flag delays, and the library's
// directory properties pointed at a mount (initWlcProto() run).
void control(const std::string &mount, const std::string &commands);
void setDelays(const std::string &mount, int txdoneMs, int rxdoneMs);
void pointLibraryAt(const std::string &mount);

enum class Kind { kProp, kBidi, kAuth };

Kind parseKind(const std::string &name);

struct Request {
    Kind kind;
    uint8_t payload[16];
    uint8_t response[WLC_BUFFER_SIZE];

    explicit Request(Kind k) : kind(k), payload{}, response{} {
        for (size_t i = 0; i < sizeof payload; ++i)
            payload[i] = static_cast<uint8_t>(0x40 + i);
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

// The subcommands, each with the arguments after its name.
int commandRun(int argc, char **argv);
int commandWait(int argc, char **argv);
int commandSyscalls(int argc, char **argv);
int commandTrace(int argc, char **argv);
int commandReport(int argc, char **argv);

}  // namespace wlcbench
