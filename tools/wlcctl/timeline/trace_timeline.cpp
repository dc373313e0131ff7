/*
 * Turns trace events, one at a time, into printable lines. feed() picks the branch for the event's
 * kind, and the helpers format its value and put the time and the source in front. Two things are
 * remembered between events: the time of the first one, which is the zero point, and the start of
 * each done-flag wait still open. Events must therefore be fed in the order they happened. An
 * event that matches no branch gives no lines.
 */
#include "trace_timeline.h"

#include <cstdio>
#include <set>

namespace wlctimeline {

namespace {

// The attributes a request goes through; status reads are left out unless
// asked for.
const std::set<std::string> kExchangeAttributes = {
    "wpc_ready", "authtype", "stream", "rxdata", "txdata", "txlen",
    "txdone",    "rxdone",   "rxlen",  "ccreset", "authstart"};

bool isDoneFlag(const std::string &attr) { return attr == "txdone" || attr == "rxdone"; }

// One decimal is kept: 1234567 ns becomes "1.2 ms".
std::string milliseconds(long long ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(ns) / 1e6);
    return text;
}

// Two hex digits make a byte, so "31300a" counts as 3 bytes.
std::string byteCount(const std::string &hex) {
    const size_t bytes = hex.size() / 2;
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Text attributes show their text (without the line end), binary ones
// their bytes in hex.
std::string value(const nlohmann::json &event, const std::string &attr) {
    const std::string hex = event.value("hex", "");
    if (attr != "txdata" && attr != "rxdata" && event.contains("data")) {
        std::string text = event["data"].get<std::string>();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return "\"" + text + "\"";
    }
    if (hex.empty()) return "nothing";
    return byteCount(hex) + " " + hex;
}

}  // namespace

bool Timeline::shown(const std::string &attr) const {
    return allAttributes_ || kExchangeAttributes.count(attr) != 0;
}

// The name is padded to 13 characters; a longer one, such as "battery/fan_level", moves the text
// to the right. An event 1500000 ns after the origin shows as 1.500 ms, and one stamped before the
// origin gets a negative time.
std::string Timeline::line(long long tsNs, const std::string &who, const std::string &what) const {
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "%9.3f ms  %-13s ",
                  static_cast<double>(tsNs - originNs_) / 1e6, who.c_str());
    return prefix + what;
}

// The library reads a done flag, waits in poll() when it is not '1', and
// reads it again after every wake: the wait runs from the first "not done"
// read to the read that sees '1'.
std::vector<std::string> Timeline::doneFlagRead(long long tsNs, const std::string &attr,
                                                const std::string &hex) {
    // 31 is the hex of the character '1', and only the start is compared: "310a" is done, "300a"
    // and an empty value are not.
    const bool done = hex.rfind("31", 0) == 0;
    auto open = waitStartNs_.find(attr);
    if (done) {
        if (open == waitStartNs_.end()) return {line(tsNs, attr, "already done")};
        // The start time has to be read before the erase, which invalidates the iterator.
        const long long waited = tsNs - open->second;
        waitStartNs_.erase(open);
        return {line(tsNs, attr, "done after a wait of " + milliseconds(waited))};
    }
    // Only the first "not done" read sets the start. Reads of '0' at 2 ms and 30 ms and of '1' at
    // 52 ms give a wait of 50.0 ms, not 22.0.
    if (open == waitStartNs_.end()) {
        waitStartNs_[attr] = tsNs;
        return {line(tsNs, attr, "not done yet: waiting")};
    }
    return {line(tsNs, attr, "woken but not done: waiting again")};
}

std::vector<std::string> Timeline::feed(const nlohmann::json &event) {
    // The value() lookups below throw on anything but an object.
    if (!event.is_object()) return {};
    const long long ts = event.value("ts_ns", 0LL);
    // The first object fed sets the origin even when it prints nothing itself.
    if (!started_) {
        started_ = true;
        originNs_ = ts;
    }
    const std::string ev = event.value("ev", "");
    const std::string attr = event.value("attr", "");

    if (ev == "read" && shown(attr)) {
        // The check for an empty read has to come before the done-flag branch: there, the empty
        // read after a '1' would count as "not done" and start a wait that never was. An empty
        // read at offset 0 is kept and shows as "read nothing".
        const std::string hex = event.value("hex", "");
        // stdio reads on until end of file; those empty reads say nothing.
        if (hex.empty() && event.value("offset", 0) > 0) return {};
        if (isDoneFlag(attr)) return doneFlagRead(ts, attr, hex);
        return {line(ts, attr, "read " + value(event, attr))};
    }
    if (ev == "write" && shown(attr)) {
        std::string what = "write " + value(event, attr);
        if (event.contains("error")) what += ", refused: " + event["error"].get<std::string>();
        return {line(ts, attr, what)};
    }
    if (ev == "open" && shown(attr) && event.contains("error")) {
        return {line(ts, attr, "open failed: " + event["error"].get<std::string>())};
    }
    if (ev == "tx") {
        return {line(ts, "driver", "sends " + event.value("mode", std::string("?")) + " " +
                                       byteCount(event.value("hex", "")))};
    }
    if (ev == "pad") {
        const std::string what = event.value("what", "");
        if (what == "answer") return {line(ts, "pad", "answers " + event.value("hex", ""))};
        return {line(ts, "pad", what)};
    }
    // A reset ends every open wait. Clearing them lets the next exchange measure from its own
    // first read; otherwise the old start time would be counted in.
    if (ev == "ccreset") {
        std::vector<std::string> lines;
        for (const auto &wait : waitStartNs_) {
            lines.push_back(line(ts, wait.first,
                                 "timed out after a wait of " + milliseconds(ts - wait.second)));
        }
        waitStartNs_.clear();
        lines.push_back(line(ts, "driver", "channel reset"));
        return lines;
    }
    if (ev == "control") {
        std::string what = event.value("cmd", "");
        // An event without an "ok" field counts as accepted.
        if (!event.value("ok", true)) what += " (refused: " + event.value("error", "") + ")";
        return {line(ts, "control", what)};
    }
    return {};
}

}  // namespace wlctimeline
