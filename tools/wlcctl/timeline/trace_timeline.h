// Turns the driver simulator's JSON-lines trace into a readable timeline of
// the exchange: which attribute, when, and how long each done-flag wait took.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wlctimeline {

class Timeline {
public:
    // @p allAttributes: also show the status attributes (serial_number,
    // alignment, ...), not only those of the request exchange.
    explicit Timeline(bool allAttributes = false) : allAttributes_(allAttributes) {}

    // The lines for one trace event (often none). Times count from the
    // first event fed.
    std::vector<std::string> feed(const nlohmann::json &event);

private:
    bool shown(const std::string &attr) const;
    std::string line(long long tsNs, const std::string &who, const std::string &what) const;
    std::vector<std::string> doneFlagRead(long long tsNs, const std::string &attr,
                                          const std::string &hex);

    bool allAttributes_;
    bool started_ = false;
    long long originNs_ = 0;
    std::map<std::string, long long> waitStartNs_;  // done flag -> first "not done" read
};

}  // namespace wlctimeline
