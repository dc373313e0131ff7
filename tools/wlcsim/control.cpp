// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The control file's command language: faults, values, delays and the pad's
// scripted answers, switched while the simulator runs.
#include <cstdio>
#include <cstdlib>

#include "json_text.h"
#include "simulator.h"

namespace wlcsim {

namespace {

// Splits at blanks and tabs, and runs of them count as one. With `max` and `rest` given, word
// number `max` takes all that is left, inner blanks included: "set txlen a  b" with a max of 3
// gives "set", "txlen" and "a  b". A max of 0 sets no limit. `rest` is written only when that last
// word is reached.
std::vector<std::string> splitWords(const std::string &line, size_t max, std::string *rest) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t start = line.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        if (words.size() + 1 == max && rest) {
            *rest = line.substr(start);
            words.push_back(line.substr(start));
            return words;
        }
        size_t end = line.find_first_of(" \t", start);
        words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        pos = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// Takes 0 to 600000 and leaves `out` alone on failure. The test for an empty text is needed
// because strtol stops at the terminator there too, as it does after a full number. A number too
// big for long comes back as LONG_MAX and fails the range check.
bool parseMs(const std::string &text, int *out) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 600000) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

// Runs one command line and returns "" on success or the message on failure. The branches only set
// `err`, so each command that is not blank reaches the trace and stderr code at the end.
std::string Simulator::runCommandLocked(const std::string &rawLine, bool timed) {
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    // Past this check the line has at least one word, so words[0] exists.
    if (line.find_first_not_of(" \t") == std::string::npos) return "";

    std::vector<std::string> words = splitWords(line, 0, nullptr);
    const std::string cmd = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    std::string err;

    if (cmd == "fault") {
        err = setFault(faults_, args, &Simulator::isAttrName, this);
    } else if (cmd == "clear") {
        // "clear refuse ATTR" / "clear missing ATTR" name an attribute too.
        if (args.size() == 2 && (args[0] == "refuse" || args[0] == "missing") && !store_.byName(args[1]))
            err = "unknown attribute '" + args[1] + "'";
        else
            err = clearFault(faults_, args);
    } else if (cmd == "set") {
        // "set ATTR TEXT": TEXT is the rest of the line, blanks included.
        std::string rest;
        // Split again from the line, because `args` has lost the blanks within TEXT. A line end is
        // added: "set rxdone 1" stores "1\n", and without TEXT the value is just "\n".
        std::vector<std::string> w = splitWords(line, 3, &rest);
        Attribute *a = w.size() >= 2 ? store_.byName(w[1]) : nullptr;
        if (w.size() < 2)
            err = "usage: set ATTR TEXT";
        else if (!a)
            err = "unknown attribute '" + w[1] + "'";
        else
            store_.set(*a, (w.size() == 3 ? rest : std::string()) + "\n");
    } else if (cmd == "setraw") {
        Attribute *a = args.size() >= 1 ? store_.byName(args[0]) : nullptr;
        Bytes bytes;
        std::string hex;
        // The words are joined before decoding, so "31 0a" and "310a" store the same two bytes.
        // Unlike "set", no line end is added.
        for (size_t i = 1; i < args.size(); ++i)
            hex += args[i];
        if (args.empty())
            err = "usage: setraw ATTR [HEX]";
        else if (!a)
            err = "unknown attribute '" + args[0] + "'";
        else if (!fromHex(hex, &bytes))
            err = "bad hex '" + hex + "'";
        else
            store_.set(*a, bytes);
    } else if (cmd == "notify") {
        Attribute *a = args.size() == 1 ? store_.byName(args[0]) : nullptr;
        if (args.size() != 1)
            err = "usage: notify ATTR";
        else if (!a)
            err = "unknown attribute '" + args[0] + "'";
        else
            store_.touch(*a);
    } else if (cmd == "delay") {
        int ms = 0;
        // parseMs runs before the name is checked, but the delay is stored only when both are
        // right.
        if (args.size() != 2 || !parseMs(args[1], &ms) || (args[0] != "txdone" && args[0] != "rxdone"))
            err = "usage: delay txdone|rxdone MS";
        else if (args[0] == "txdone")
            driver_.txdoneDelayMs = ms;
        else
            driver_.rxdoneDelayMs = ms;
    } else if (cmd == "reply") {
        int type = kAnyType;
        if (args.empty()) {
            err = "usage: reply TYPE|* HEX... | echo";
        } else {
            if (args[0] != "*") {
                char *end = nullptr;
                // Base 0 accepts decimal, hex and octal: "16", "0x10" and "020" all mean type 16.
                long t = std::strtol(args[0].c_str(), &end, 0);
                if (*end != '\0' || t < 0 || t > 31) err = "frame type must be 0..31 or *";
                type = static_cast<int>(t);
            }
            // "reply TYPE" alone is one empty payload; several HEX words are
            // answers used in order.
            const bool echo = args.size() == 2 && args[1] == "echo";
            std::vector<Bytes> payloads;
            if (args.size() == 1) payloads.emplace_back();
            // Stops at the first bad word, and not at all starts when the type was bad. "reply 5
            // 0102 03" gives type 5 two answers, of two bytes and one byte.
            for (size_t i = 1; err.empty() && !echo && i < args.size(); ++i) {
                Bytes payload;
                if (!fromHex(args[i], &payload))
                    err = "bad hex '" + args[i] + "'";
                else if (payload.size() > 255)
                    err = "a reply payload has at most 255 bytes";
                payloads.push_back(payload);
            }
            // Replies change only after the whole command has parsed, so a faulty one leaves the
            // earlier answers in place.
            if (!err.empty()) {
            } else if (echo) {
                // "reply * echo" drops the answers of every type, not just those stored under "*";
                // "reply 5 echo" drops those of type 5 alone.
                if (type == kAnyType)
                    script_.replies.clear();
                else
                    script_.replies.erase(type);
            } else {
                script_.replies[type] = ReplyList(payloads);
            }
        }
    } else if (cmd == "auth_reply") {
        // For "echo" the list stays empty, and that empty list is what replaces the scripted
        // answers below.
        std::vector<Bytes> replies;
        if (args.size() == 1 && args[0] == "echo") {
        } else if (args.empty()) {
            err = "usage: auth_reply HEX... | echo";
        } else {
            for (const std::string &h : args) {
                Bytes b;
                // A message over 1024 bytes is refused with the same text as malformed hex. The
                // break leaves `err` set, so the answers read so far are not stored.
                if (!fromHex(h, &b) || b.size() > 1024) {
                    err = "bad hex '" + h + "'";
                    break;
                }
                replies.push_back(b);
            }
        }
        if (err.empty()) script_.authReplies = ReplyList(replies);
    } else if (cmd == "at") {
        // Gets the whole line and not the split words, so blanks inside it are kept.
        err = runAtLocked(line);
    } else if (cmd == "unbind" || cmd == "bind") {
        err = runBindLocked(cmd, args);
    } else if (cmd == "reset") {
        if (!args.empty())
            err = "reset takes no argument";
        else
            err = applySettingsLocked(settings_);
    } else {
        err = "unknown command '" + cmd + "'";
    }

    // Emitted after the command has run, so an event that the command itself causes, such as
    // "bind", comes first in the trace. The line is recorded without its trailing blanks.
    TraceEvent e = Trace::event("control");
    e["cmd"] = line;
    e["ok"] = err.empty();
    if (!err.empty()) e["error"] = err;
    if (timed) e["timed"] = true;
    trace_.emit(e);
    // Failures are printed unless quiet_ is set, successes only when verbose_ is.
    const char *source = timed ? "timed" : "control";
    if (!err.empty() && !quiet_)
        fprintf(stderr, "wlcsim: %s: %s: %s\n", source, line.c_str(), err.c_str());
    else if (err.empty() && verbose_)
        fprintf(stderr, "wlcsim: %s: %s\n", source, line.c_str());
    return err;
}

// Builds the state as one JSON object with a line end. The ordered type keeps the keys in the
// order they are added here.
std::string Simulator::stateJsonLocked() const {
    nlohmann::ordered_json j;
    j["faults"] = faults_.describe();
    j["quirks"] = driver_.quirks.names();
    j["sending"] = driver_.sending();
    j["delays"] = {{"txdone_ms", driver_.txdoneDelayMs}, {"rxdone_ms", driver_.rxdoneDelayMs}};
    // JSON keys are strings, so a type number is turned into text, and kAnyType shows as "*", just
    // as the "reply" command takes it.
    nlohmann::ordered_json replies = nlohmann::ordered_json::object();
    for (const auto &r : script_.replies)
        replies[r.first == kAnyType ? "*" : std::to_string(r.first)] = r.second.describe();
    j["replies"] = replies;
    j["auth_replies"] = script_.authReplies.describe();
    j["timed"] = timed_.describe();
    j["counters"] = {{"transmissions", driver_.counters.transmissions},
                     {"answers", driver_.counters.answers},
                     {"auth_messages", driver_.counters.authMessages},
                     {"ccresets", driver_.counters.ccresets}};
    j["driver"] = bind_.bound() ? "bound" : "unbound";
    // This key and the two after it appear only when there is something to tell, so a reader has
    // to allow for their absence.
    if (!bind_.armed().empty()) j["unbind_armed"] = bind_.armed();
    if (replay_.loaded()) j["replay"] = replay_.stateJson();
    if (const size_t errors = trace_.errors())
        j["trace"] = {{"errors", errors}, {"first", trace_.firstError()}};
    return wlcjson::jsonText(j) + "\n";
}

}  // namespace wlcsim
