// Decoding one wlcsim trace line into a TraceRecord: the number, time and
// hex checks every reader of a trace applies, in one place.
#include "trace_record.h"

#include <climits>
#include <limits>

#include <nlohmann/json.hpp>

#include "hex_codec.h"

namespace capture {

namespace {

// An integer value that fits T, else nothing: a trace is outside input, and
// a float such as 1e300 or a number past T's range is not trusted.
template <typename T>
std::optional<T> integer(const nlohmann::json &e, const char *key) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<unsigned long long>();
        if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(v);
    }
    const auto v = it->get<long long>();
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(v);
}

std::string text(const nlohmann::json &e, const char *key) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<bool> flag(const nlohmann::json &e, const char *key) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

}  // namespace

TraceEventKind traceEventKind(std::string_view ev) {
    static const struct {
        const char *name;
        TraceEventKind kind;
    } kKinds[] = {
        {"lookup", TraceEventKind::Lookup},
        {"open", TraceEventKind::Open},
        {"read", TraceEventKind::Read},
        {"write", TraceEventKind::Write},
        {"poll", TraceEventKind::Poll},
        {"release", TraceEventKind::Release},
        {"change", TraceEventKind::Change},
        {"wake", TraceEventKind::Wake},
        {"tx", TraceEventKind::Transmit},
        {"pad", TraceEventKind::Pad},
        {"ccreset", TraceEventKind::ChannelReset},
        {"unbind", TraceEventKind::Unbind},
        {"bind", TraceEventKind::Bind},
        {"control", TraceEventKind::Control},
        {"divergence", TraceEventKind::Divergence},
    };
    for (const auto &entry : kKinds)
        if (ev == entry.name) return entry.kind;
    return TraceEventKind::Other;
}

bool parseTraceRecord(std::string_view line, TraceRecord *out) {
    const nlohmann::json e = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (e.is_discarded() || !e.is_object()) return false;
    const std::optional<long long> ts = integer<long long>(e, "ts_ns");
    if (!ts || *ts < 0) return false;
    TraceRecord r;
    r.ev = text(e, "ev");
    if (r.ev.empty()) return false;
    // Bytes that are not hex make the event unreadable, not partly read.
    if (auto hex = e.find("hex"); hex != e.end()) {
        if (!hex->is_string() || !decodeHex(hex->get_ref<const std::string &>(), &r.bytes)) return false;
        r.hasBytes = true;
    }
    r.kind = traceEventKind(r.ev);
    r.tsNs = *ts;
    const std::optional<int> pid = integer<int>(e, "pid");
    r.pid = pid && *pid > 0 ? *pid : 0;
    r.attr = text(e, "attr");
    r.path = text(e, "path");
    r.fh = integer<long long>(e, "fh").value_or(-1);
    r.offset = integer<long long>(e, "offset");
    r.result = integer<long long>(e, "result").value_or(-1);
    r.data = text(e, "data");
    r.error = text(e, "error");
    r.mode = text(e, "mode");
    r.what = text(e, "what");
    r.changed = flag(e, "changed");
    r.spurious = flag(e, "spurious").value_or(false);
    r.cmd = text(e, "cmd");
    r.ok = flag(e, "ok").value_or(true);
    r.step = integer<long long>(e, "step").value_or(0);
    r.line = integer<long long>(e, "line").value_or(0);
    r.expected = text(e, "expected");
    r.got = text(e, "got");
    *out = std::move(r);
    return true;
}

}  // namespace capture
