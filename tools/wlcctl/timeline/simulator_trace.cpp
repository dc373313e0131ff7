#include "simulator_trace.h"

#include "hex_codec.h"

namespace wlctimeline {

namespace {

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
    if (!event.is_object() || !event.contains("ts_ns") || !event["ts_ns"].is_number() ||
        !event.contains("ev") || !event["ev"].is_string()) {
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
