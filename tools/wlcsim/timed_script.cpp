// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "timed_script.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace wlcsim {

namespace {

// One hour, 3,600,000 ms, which fits an int, so the narrowing cast at the end of parseTime loses
// nothing.
constexpr long long kMaxMs = 3600LL * 1000;

bool allDigits(const std::string &s) {
    // At most ten digits, so std::stoll cannot throw out of range and the later multiplication by
    // 1000 stays well inside a long long.
    return !s.empty() && s.size() <= 10 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

bool parseTime(const std::string &text, int *ms) {
    long long value;
    // Tested before the plain "s" suffix: "500ms" also ends in 's' and would otherwise leave
    // "500m", which is refused.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
        const std::string number = text.substr(0, text.size() - 2);
        if (!allDigits(number)) return false;
        value = std::stoll(number);
    } else if (text.size() > 1 && text.back() == 's') {
        const std::string number = text.substr(0, text.size() - 1);
        const size_t dot = number.find('.');
        const std::string whole = number.substr(0, dot);
        std::string fraction = dot == std::string::npos ? "" : number.substr(dot + 1);
        // A dot needs digits on both sides, so ".5s" and "2.s" are both refused.
        if (!allDigits(whole) || (dot != std::string::npos && !allDigits(fraction)) || fraction.size() > 3)
            return false;
        // Padded on the right to thousandths: "1.25s" gives "250", hence 1250 ms; without a dot
        // the fraction becomes "000".
        fraction.resize(3, '0');
        value = std::stoll(whole) * 1000 + std::stoll(fraction);
    } else {
        return false;
    }
    if (value > kMaxMs) return false;
    *ms = static_cast<int>(value);
    return true;
}

TimedScript::TimedScript(Scheduler &scheduler, Runner run) : scheduler_(scheduler), run_(std::move(run)) {}

void TimedScript::add(int delayMs, const std::string &command) {
    // Ids are not reused after cancel(), so a callback left from a dropped command cannot pick up
    // a later one.
    const uint64_t id = ++nextId_;
    pending_[id] = {std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), command};
    // The callback holds only the id and looks the command up when due; it also captures `this`,
    // so the object must outlive it.
    scheduler_.after(delayMs, [this, id] {
        auto it = pending_.find(id);
        if (it == pending_.end()) return;  // cancelled
        // Taken out first: the command itself may add or cancel others.
        const std::string command = it->second.command;
        pending_.erase(it);
        run_(command);
    });
}

// The scheduler keeps its callbacks; each finds its id gone and returns without running anything.
void TimedScript::cancel() { pending_.clear(); }

nlohmann::ordered_json TimedScript::describe() const {
    std::vector<std::pair<const uint64_t, Pending> const *> order;
    for (const auto &p : pending_)
        order.push_back(&p);
    // By due time; commands due together run in the order they were given.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto *a, const auto *b) { return a->second.due < b->second.due; });
    const auto now = std::chrono::steady_clock::now();
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto *p : order) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p->second.due - now).count();
        // A command past its due time but not yet run shows 0, not a negative time.
        out.push_back({{"in_ms", left > 0 ? left : 0}, {"cmd", p->second.command}});
    }
    return out;
}

}  // namespace wlcsim
