#include "simulator_trace.h"

#include <climits>

#include "hex_codec.h"

namespace wlctimeline {

namespace {

std::string text(const nlohmann::json &event, const char *key) {
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An integer that fits a long long, else @p fallback (a float such as 1e300
// would not convert).
long long number(const nlohmann::json &event, const char *key, long long fallback) {
    const auto it = event.find(key);
    if (it == event.end() || !it->is_number_integer()) return fallback;
    if (it->is_number_unsigned() &&
        it->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
        return fallback;
    }
    return it->get<long long>();
}

// "ts_ns" must be a whole number of nanoseconds that fits a long long, not
// negative: a trace is outside input, and 1e300 or 2^64 is no time.
bool isTime(const nlohmann::json &event) {
    const auto ts = event.find("ts_ns");
    if (ts == event.end() || !ts->is_number_integer()) return false;
    if (ts->is_number_unsigned()) {
        return ts->get<unsigned long long>() <= static_cast<unsigned long long>(LLONG_MAX);
    }
    return ts->get<long long>() >= 0;
}

}  // namespace

bool isSimulatorEvent(const nlohmann::json &event) {
    if (!event.is_object() || !isTime(event) || !event.contains("ev") || !event["ev"].is_string()) {
        return false;
    }
    // Bytes that are not hex make the event unreadable, not partly read.
    const auto hex = event.find("hex");
    std::string bytes;
    return hex == event.end() || (hex->is_string() && capture::decodeHex(hex->get<std::string>(), &bytes));
}

std::optional<Access> stepFromSimulatorEvent(const nlohmann::json &event) {
    if (!isSimulatorEvent(event)) return std::nullopt;
    Access step;
    step.tsNs = number(event, "ts_ns", 0);
    step.attr = text(event, "attr");
    step.handle = number(event, "fh", -1);
    step.offset = number(event, "offset", 0);
    capture::decodeHex(text(event, "hex"), &step.bytes);
    step.error = text(event, "error");
    const long long pid = number(event, "pid", 0);
    step.pid = pid > 0 && pid <= INT_MAX ? static_cast<int>(pid) : 0;
    const std::string ev = text(event, "ev");
    if (ev == "open") {
        step.op = Op::Open;
    } else if (ev == "lookup") {
        // A missing attribute fails in the name lookup, before any open.
        step.op = Op::Open;
        step.text = "lookup";
    } else if (ev == "read") {
        step.op = Op::Read;
    } else if (ev == "write") {
        step.op = Op::Write;
    } else if (ev == "poll") {
        step.op = Op::Poll;
    } else if (ev == "wake") {
        step.op = Op::Wake;
    } else if (ev == "tx") {
        step.op = Op::Transmit;
        step.text = text(event, "mode");
    } else if (ev == "pad") {
        step.op = text(event, "what") == "answer" ? Op::PadAnswer : Op::PadInvalid;
        step.text = text(event, "what");
    } else if (ev == "ccreset") {
        step.op = Op::ChannelReset;
    } else if (ev == "divergence") {
        // From here on the pad model answers, not the recording.
        step.op = Op::Divergence;
        step.text = "step " + std::to_string(number(event, "step", 0)) + " (capture line " +
                    std::to_string(number(event, "line", 0)) + "): expected " + text(event, "expected") +
                    ", got " + text(event, "got");
    } else if (ev == "control") {
        step.op = Op::Control;
        step.text = text(event, "cmd");
        step.ok = !event.contains("ok") || !event["ok"].is_boolean() || event["ok"].get<bool>();
    } else {
        return std::nullopt;  // release, change, and kinds a later simulator adds
    }
    return step;
}

}  // namespace wlctimeline
