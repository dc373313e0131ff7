#include "scenario.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "pad_model.h"

namespace wlcsim {

namespace {

using nlohmann::json;

std::string readValues(const json &obj, const char *key, bool addLineEnd,
                       bool (*isAttr)(const std::string &, void *), void *ctx, Settings *out)
{
    if (!obj.is_object())
        return std::string("\"") + key + "\" must be an object";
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

std::string readDelay(const json &obj, const char *key, int *out)
{
    if (!obj.contains(key))
        return "";
    const json &v = obj[key];
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 600000)
        return std::string("\"delays\": \"") + key + "\" must be a whole number of ms (0..600000)";
    *out = v.get<int>();
    return "";
}

std::string hexPayload(const json &v, const std::string &what, size_t max, Bytes *out)
{
    if (!v.is_string() || !fromHex(v.get<std::string>(), out))
        return what + " must be a hex string";
    if (out->size() > max)
        return what + " is longer than " + std::to_string(max) + " bytes";
    return "";
}

std::string parse(const json &doc, bool (*isAttr)(const std::string &, void *), void *ctx,
                  Settings *out)
{
    if (!doc.is_object())
        return "the scenario must be a JSON object";
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string &key = it.key();
        const json &v = it.value();
        std::string err;
        if (key == "attributes") {
            err = readValues(v, "attributes", true, isAttr, ctx, out);
        } else if (key == "raw_attributes") {
            err = readValues(v, "raw_attributes", false, isAttr, ctx, out);
        } else if (key == "missing") {
            if (!v.is_array())
                return "\"missing\" must be an array of attribute names";
            for (const json &m : v) {
                if (!m.is_string() || !isAttr(m.get<std::string>(), ctx))
                    return "\"missing\": unknown attribute " + m.dump();
                out->missing.push_back(m.get<std::string>());
            }
        } else if (key == "delays") {
            if (!v.is_object())
                return "\"delays\" must be an object";
            for (auto d = v.begin(); d != v.end(); ++d)
                if (d.key() != "txdone_ms" && d.key() != "rxdone_ms")
                    return "\"delays\": unknown key '" + d.key() + "'";
            err = readDelay(v, "txdone_ms", &out->txdoneDelayMs);
            if (err.empty())
                err = readDelay(v, "rxdone_ms", &out->rxdoneDelayMs);
        } else if (key == "replies") {
            if (!v.is_object())
                return "\"replies\" must be an object";
            for (auto r = v.begin(); r != v.end(); ++r) {
                int type = kAnyType;
                if (r.key() != "*") {
                    char *end = nullptr;
                    long t = std::strtol(r.key().c_str(), &end, 0);
                    if (r.key().empty() || *end != '\0' || t < 0 || t > 31)
                        return "\"replies\": key '" + r.key() + "' must be a frame type 0..31 or *";
                    type = static_cast<int>(t);
                }
                Bytes payload;
                err = hexPayload(r.value(), "\"replies\" entry '" + r.key() + "'", 255, &payload);
                if (!err.empty())
                    return err;
                out->replies[type] = payload;
            }
        } else if (key == "auth_replies") {
            if (!v.is_array())
                return "\"auth_replies\" must be an array of hex strings";
            for (const json &a : v) {
                Bytes payload;
                err = hexPayload(a, "\"auth_replies\" entry", 1024, &payload);
                if (!err.empty())
                    return err;
                out->authReplies.push_back(payload);
            }
        } else if (key == "faults") {
            if (!v.is_array())
                return "\"faults\" must be an array of fault commands";
            for (const json &f : v) {
                if (!f.is_string())
                    return "\"faults\": entries must be strings";
                out->faults.push_back(f.get<std::string>());
            }
        } else {
            return "unknown key '" + key + "'";
        }
        if (!err.empty())
            return err;
    }
    return "";
}

} // namespace

std::string loadScenario(const std::string &path, bool (*isAttr)(const std::string &, void *),
                         void *ctx, Settings *out)
{
    std::ifstream in(path);
    if (!in)
        return path + ": cannot be read";
    std::stringstream text;
    text << in.rdbuf();
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded())
        return path + ": not valid JSON";
    std::string err = parse(doc, isAttr, ctx, out);
    return err.empty() ? "" : path + ": " + err;
}

} // namespace wlcsim
