// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Decoding one wlcsim trace line into a TraceRecord: the number, time and
// hex checks every reader of a trace applies, in one place.
#include "trace_record.h"

#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "hex_codec.h"

namespace capture {

namespace {

// The keys a record keeps; every other key is passed by.
enum class Key {
    None,
    TsNs,
    Ev,
    Hex,
    Pid,
    Attr,
    Path,
    Fh,
    Offset,
    Result,
    Data,
    Error,
    Mode,
    What,
    Changed,
    Spurious,
    Cmd,
    Ok,
    Step,
    Line,
    Expected,
    Got,
};

// What a key's value must be: a whole number that fits its field, a text,
// or a boolean.
enum class Type { None, Integer, Text, Flag };

Type typeOf(Key key) {
    switch (key) {
    case Key::None: return Type::None;
    case Key::TsNs:
    case Key::Pid:
    case Key::Fh:
    case Key::Offset:
    case Key::Result:
    case Key::Step:
    case Key::Line: return Type::Integer;
    case Key::Changed:
    case Key::Spurious:
    case Key::Ok: return Type::Flag;
    default: return Type::Text;
    }
}

Key keyOf(std::string_view name) {
    static const struct {
        const char *name;
        Key key;
    } kKeys[] = {
        {"ts_ns", Key::TsNs},
        {"ev", Key::Ev},
        {"hex", Key::Hex},
        {"pid", Key::Pid},
        {"attr", Key::Attr},
        {"path", Key::Path},
        {"fh", Key::Fh},
        {"offset", Key::Offset},
        {"result", Key::Result},
        {"data", Key::Data},
        {"error", Key::Error},
        {"mode", Key::Mode},
        {"what", Key::What},
        {"changed", Key::Changed},
        {"spurious", Key::Spurious},
        {"cmd", Key::Cmd},
        {"ok", Key::Ok},
        {"step", Key::Step},
        {"line", Key::Line},
        {"expected", Key::Expected},
        {"got", Key::Got},
    };
    for (const auto &entry : kKeys)
        if (name == entry.name) return entry.key;
    return Key::None;
}

template <typename T, typename N>
std::optional<T> fitting(N v) {
    if constexpr (std::is_signed_v<N>) {
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return std::nullopt;
    } else {
        if (v > static_cast<std::make_unsigned_t<T>>(std::numeric_limits<T>::max())) return std::nullopt;
    }
    return static_cast<T>(v);
}

// Reads the events of the JSON parser straight into a record, without
// building the document: a trace line is read once, as it is parsed. Each
// value of a top-level key first resets what the key gave (a key given
// twice counts with its last value, as in a parsed document), then sets it
// when the value has the key's type; nested values are passed by.
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit RecordReader(TraceRecord *record) : r_(*record) {}

    // The event is whole: an object with a time, a kind and, where it has
    // one, hex (decoded into the record).
    bool complete() {
        if (!ts_ || r_.ev.empty() || hex_ == Hex::Broken || wrong_ != 0) return false;
        r_.tsNs = *ts_;
        if (hex_ == Hex::Text) {
            if (!decodeHex(hexText_, &r_.bytes)) return false;
            r_.hasBytes = true;
        }
        r_.kind = traceEventKind(r_.ev);
        return true;
    }

    bool null() override { return scalar(); }
    bool boolean(bool v) override {
        if (!scalar()) return false;
        if (depth_ != 1) return true;
        if (key_ == Key::Changed) r_.changed = v;
        if (key_ == Key::Spurious) r_.spurious = v;
        if (key_ == Key::Ok) r_.ok = v;
        if (typeOf(key_) == Type::Flag) typed();
        return true;
    }
    // A negative literal: "-0" is the one that reads 0, JSON's negative
    // zero, which is no integer (serde reads it as a float) and so is
    // passed by like a float.
    bool number_integer(number_integer_t v) override { return v == 0 ? scalar() : integer(v); }
    bool number_unsigned(number_unsigned_t v) override { return integer(v); }
    bool number_float(number_float_t, const string_t &) override { return scalar(); }
    bool string(string_t &v) override {
        if (!scalar()) return false;
        if (depth_ != 1) return true;
        if (typeOf(key_) == Type::Text) typed();
        switch (key_) {
        case Key::Ev: r_.ev = std::move(v); break;
        case Key::Hex:
            hexText_ = std::move(v);
            hex_ = Hex::Text;
            break;
        case Key::Attr: r_.attr = std::move(v); break;
        case Key::Path: r_.path = std::move(v); break;
        case Key::Data: r_.data = std::move(v); break;
        case Key::Error: r_.error = std::move(v); break;
        case Key::Mode: r_.mode = std::move(v); break;
        case Key::What: r_.what = std::move(v); break;
        case Key::Cmd: r_.cmd = std::move(v); break;
        case Key::Expected: r_.expected = std::move(v); break;
        case Key::Got: r_.got = std::move(v); break;
        default: break;
        }
        return true;
    }
    bool binary(binary_t &) override { return scalar(); }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return depth_ > 0 && open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t &name) override {
        if (depth_ == 1) key_ = keyOf(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
        return false;
    }

private:
    enum class Hex { None, Text, Broken };

    // A value begins: at the top level only an object is an event; in the
    // event, its key loses what an earlier value gave.
    bool scalar() {
        if (depth_ == 0) return false;
        if (depth_ == 1) reset();
        return true;
    }
    bool open() {
        if (depth_ == 1) reset();
        return ++depth_ <= kTraceMaxDepth;
    }
    bool close() {
        --depth_;
        return true;
    }
    template <typename N>
    bool integer(N v) {
        if (!scalar()) return false;
        if (depth_ != 1) return true;
        switch (key_) {
        case Key::TsNs:
            ts_ = fitting<long long>(v);
            if (ts_ && *ts_ < 0) ts_.reset();
            if (ts_) typed();
            break;
        case Key::Pid:
            if (const std::optional<int> pid = fitting<int>(v)) {
                r_.pid = *pid > 0 ? *pid : 0;  // the simulator leaves out a pid it does not know
                typed();
            }
            break;
        case Key::Fh: typed(fitting<long long>(v), &r_.fh); break;
        case Key::Result: typed(fitting<long long>(v), &r_.result); break;
        case Key::Step: typed(fitting<long long>(v), &r_.step); break;
        case Key::Line: typed(fitting<long long>(v), &r_.line); break;
        case Key::Offset:
            r_.offset = fitting<long long>(v);
            if (r_.offset) typed();
            break;
        default: break;
        }
        return true;
    }
    // The value of a key the record keeps has the key's type (and, for a
    // number, fits); until one does, the key makes the line no event.
    void typed() { wrong_ &= ~(1ULL << static_cast<unsigned>(key_)); }
    void typed(std::optional<long long> v, long long *field) {
        if (!v) return;
        *field = *v;
        typed();
    }
    void reset() {
        const TraceRecord blank;
        if (key_ != Key::None) wrong_ |= 1ULL << static_cast<unsigned>(key_);
        switch (key_) {
        case Key::None: break;
        case Key::TsNs: ts_.reset(); break;
        case Key::Ev: r_.ev.clear(); break;
        case Key::Hex:
            hexText_.clear();
            hex_ = Hex::Broken;  // present, and hex until a string says otherwise
            break;
        case Key::Pid: r_.pid = blank.pid; break;
        case Key::Attr: r_.attr.clear(); break;
        case Key::Path: r_.path.clear(); break;
        case Key::Fh: r_.fh = blank.fh; break;
        case Key::Offset: r_.offset.reset(); break;
        case Key::Result: r_.result = blank.result; break;
        case Key::Data: r_.data.clear(); break;
        case Key::Error: r_.error.clear(); break;
        case Key::Mode: r_.mode.clear(); break;
        case Key::What: r_.what.clear(); break;
        case Key::Changed: r_.changed.reset(); break;
        case Key::Spurious: r_.spurious = blank.spurious; break;
        case Key::Cmd: r_.cmd.clear(); break;
        case Key::Ok: r_.ok = blank.ok; break;
        case Key::Step: r_.step = blank.step; break;
        case Key::Line: r_.line = blank.line; break;
        case Key::Expected: r_.expected.clear(); break;
        case Key::Got: r_.got.clear(); break;
        }
    }

    TraceRecord &r_;
    int depth_ = 0;
    Key key_ = Key::None;
    std::optional<long long> ts_;
    Hex hex_ = Hex::None;
    std::string hexText_;
    unsigned long long wrong_ = 0;  // by Key: present without a value of its type
};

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
    TraceRecord record;
    RecordReader reader(&record);
    if (!nlohmann::json::sax_parse(line.begin(), line.end(), &reader) || !reader.complete()) return false;
    *out = std::move(record);
    return true;
}

}  // namespace capture
