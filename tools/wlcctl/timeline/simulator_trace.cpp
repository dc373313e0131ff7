#include "simulator_trace.h"

namespace wlctimeline {

namespace {

std::string fromHex(const std::string &hex) {
    std::string bytes;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) break;
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return bytes;
}

std::string text(const nlohmann::json &event, const char *key) {
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long long number(const nlohmann::json &event, const char *key, long long fallback) {
    const auto it = event.find(key);
    return it != event.end() && it->is_number() ? it->get<long long>() : fallback;
}

}  // namespace

bool isSimulatorEvent(const nlohmann::json &event) {
    return event.is_object() && event.contains("ts_ns") && event["ts_ns"].is_number() &&
           event.contains("ev") && event["ev"].is_string();
}

std::optional<Access> stepFromSimulatorEvent(const nlohmann::json &event) {
    if (!isSimulatorEvent(event)) return std::nullopt;
    Access step;
    step.tsNs = number(event, "ts_ns", 0);
    step.attr = text(event, "attr");
    step.handle = number(event, "fh", -1);
    step.offset = number(event, "offset", 0);
    step.bytes = fromHex(text(event, "hex"));
    step.error = text(event, "error");
    step.pid = static_cast<int>(number(event, "pid", 0));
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
                    std::to_string(number(event, "line", 0)) + "): expected " +
                    text(event, "expected") + ", got " + text(event, "got");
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
