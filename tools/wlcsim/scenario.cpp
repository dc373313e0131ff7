// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "scenario.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "pad_model.h"

namespace wlcsim {

namespace {

using nlohmann::json;

std::string readValues(const json &obj, const char *key, bool addLineEnd,
                       bool (*isAttr)(const std::string &, void *), void *ctx, Settings *out) {
    if (!obj.is_object()) return std::string("\"") + key + "\" must be an object";
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!isAttr(it.key(), ctx))
            return std::string("\"") + key + "\": unknown attribute '" + it.key() + "'";
        if (!it.value().is_string())
            return std::string("\"") + key + "\": value of '" + it.key() + "' must be a string";
        std::string v = it.value().get<std::string>();
        out->values[it.key()] = addLineEnd ? v + "\n" : v;
    }
    return "";
}

std::string readDelay(const json &obj, const char *key, int *out) {
    if (!obj.contains(key)) return "";
    const json &v = obj[key];
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 600000)
        return std::string("\"delays\": \"") + key + "\" must be a whole number of ms (0..600000)";
    *out = v.get<int>();
    return "";
}

std::string hexPayload(const json &v, const std::string &what, size_t max, Bytes *out) {
    if (!v.is_string() || !fromHex(v.get<std::string>(), out)) return what + " must be a hex string";
    if (out->size() > max) return what + " is longer than " + std::to_string(max) + " bytes";
    return "";
}

// "LINE:COLUMN" (both from 1) of the byte that a parse error names; the
// error counts bytes from 1 and may point one past the end of the text.
std::string textPosition(const std::string &text, size_t byte) {
    const size_t index = byte > 0 ? byte - 1 : 0;
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < index && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(index - lineStart + 1);
}

// The parser's own explanation, without its exception id and position prefix
// ("[json.exception.parse_error.101] parse error at line 1, column 2: ").
std::string parseErrorReason(const std::string &what) {
    size_t start = what.find(": ");
    return start == std::string::npos ? what : what.substr(start + 2);
}

std::string parse(const json &doc, bool (*isAttr)(const std::string &, void *), void *ctx, Settings *out) {
    if (!doc.is_object()) return "the scenario must be a JSON object";
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string &key = it.key();
        const json &v = it.value();
        std::string err;
        if (key == "attributes") {
            err = readValues(v, "attributes", true, isAttr, ctx, out);
        } else if (key == "raw_attributes") {
            err = readValues(v, "raw_attributes", false, isAttr, ctx, out);
        } else if (key == "missing") {
            if (!v.is_array()) return "\"missing\" must be an array of attribute names";
            for (const json &m : v) {
                if (!m.is_string() || !isAttr(m.get<std::string>(), ctx))
                    return "\"missing\": unknown attribute " + wlcjson::jsonText(m);
                out->missing.push_back(m.get<std::string>());
            }
        } else if (key == "delays") {
            if (!v.is_object()) return "\"delays\" must be an object";
            for (auto d = v.begin(); d != v.end(); ++d)
                if (d.key() != "txdone_ms" && d.key() != "rxdone_ms")
                    return "\"delays\": unknown key '" + d.key() + "'";
            err = readDelay(v, "txdone_ms", &out->txdoneDelayMs);
            if (err.empty()) err = readDelay(v, "rxdone_ms", &out->rxdoneDelayMs);
        } else if (key == "replies") {
            if (!v.is_object()) return "\"replies\" must be an object";
            for (auto r = v.begin(); r != v.end(); ++r) {
                int type = kAnyType;
                if (r.key() != "*") {
                    char *end = nullptr;
                    long t = std::strtol(r.key().c_str(), &end, 0);
                    if (r.key().empty() || *end != '\0' || t < 0 || t > 31)
                        return "\"replies\": key '" + r.key() + "' must be a frame type 0..31 or *";
                    type = static_cast<int>(t);
                }
                // One payload, or a list of them used in order.
                const std::string what = "\"replies\" entry '" + r.key() + "'";
                std::vector<Bytes> payloads;
                if (r.value().is_array() && r.value().empty()) return what + " must not be an empty list";
                for (const json &p : r.value().is_array() ? r.value() : json::array({r.value()})) {
                    Bytes payload;
                    err = hexPayload(p, what, 255, &payload);
                    if (!err.empty()) return err;
                    payloads.push_back(payload);
                }
                out->replies[type] = payloads;
            }
        } else if (key == "auth_replies") {
            if (!v.is_array()) return "\"auth_replies\" must be an array of hex strings";
            for (const json &a : v) {
                Bytes payload;
                err = hexPayload(a, "\"auth_replies\" entry", 1024, &payload);
                if (!err.empty()) return err;
                out->authReplies.push_back(payload);
            }
        } else if (key == "script") {
            if (!v.is_array()) return "\"script\" must be an array of \"at TIME COMMAND\" strings";
            for (const json &line : v) {
                if (!line.is_string() || line.get<std::string>().rfind("at ", 0) != 0)
                    return "\"script\": entries must be \"at TIME COMMAND\" strings, not " +
                           wlcjson::jsonText(line);
                out->script.push_back(line.get<std::string>());
            }
        } else if (key == "faults") {
            if (!v.is_array()) return "\"faults\" must be an array of fault commands";
            for (const json &f : v) {
                if (!f.is_string()) return "\"faults\": entries must be strings";
                out->faults.push_back(f.get<std::string>());
            }
        } else {
            return "unknown key '" + key + "'";
        }
        if (!err.empty()) return err;
    }
    return "";
}

}  // namespace

std::string loadScenario(const std::string &path, bool (*isAttr)(const std::string &, void *), void *ctx,
                         Settings *out) {
    std::ifstream in(path);
    if (!in) return path + ": cannot be read";
    std::stringstream text;
    text << in.rdbuf();
    const std::string contents = text.str();
    json doc;
    try {
        doc = json::parse(contents);
    } catch (const json::parse_error &e) {
        return path + ":" + textPosition(contents, e.byte) +
               ": not valid JSON: " + parseErrorReason(e.what());
    }
    std::string err = parse(doc, isAttr, ctx, out);
    return err.empty() ? "" : path + ": " + err;
}

}  // namespace wlcsim
