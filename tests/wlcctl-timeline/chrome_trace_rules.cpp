// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "chrome_trace_rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace wlctimelinetest {

namespace {

using nlohmann::json;

// Checks a Chrome trace document against the format rules that the exports keep and returns one
// text per breach, so an empty list means that none was found. A first pass over the events checks
// their fields, notes which processes and threads are named or used, and collects the complete
// events as slices per thread. Nesting and missing names are judged after that pass, because they
// depend on all events and not on their order in the array.
struct Slice {
    long long startNs;
    long long endNs;
    std::string name;
};

// Microseconds to integer nanoseconds, so that nesting is judged exactly.
long long nanoseconds(const json &micros) { return std::llround(micros.get<double>() * 1000.0); }

// Narrower than the format itself: a phase outside this set is reported even if a trace viewer
// would accept it.
const std::set<std::string> kPhases = {"X", "i", "I", "C", "M"};
const std::set<std::string> kMetadata = {"process_name", "thread_name", "process_sort_index",
                                         "thread_sort_index", "process_labels"};

// Expects an event whose name is known to be a string. The args may still be missing or of the
// wrong type, so they are tested here before use.
void checkMetadata(const json &event, const std::string &where, std::vector<std::string> &problems) {
    const std::string name = event["name"].get<std::string>();
    if (!kMetadata.count(name)) {
        problems.push_back(where + ": unknown metadata \"" + name + "\"");
        return;
    }
    // On a const json, operator[] must not be given a missing key, hence the contains test first.
    const json *args = event.contains("args") ? &event["args"] : nullptr;
    const bool sortIndex = name.find("sort_index") != std::string::npos;
    if (sortIndex && !(args && args->is_object() && args->contains("sort_index") &&
                       (*args)["sort_index"].is_number_integer())) {
        problems.push_back(where + ": " + name + " without an integer args.sort_index");
    }
    if (name == "process_name" || name == "thread_name") {
        if (!(args && args->is_object() && args->contains("name") && (*args)["name"].is_string())) {
            problems.push_back(where + ": " + name + " without a string args.name");
        }
    }
}

}  // namespace

// Works on through faulty events, so one call reports as many problems as it can; only a document
// without the event array ends it at once.
std::vector<std::string> chromeTraceProblems(const json &document) {
    std::vector<std::string> problems;
    if (!document.is_object() || !document.contains("traceEvents") || !document["traceEvents"].is_array()) {
        return {"not the object form: no \"traceEvents\" array"};
    }
    // Keyed by pid and tid together, since the same tid may appear under two processes.
    std::map<std::pair<long long, long long>, std::vector<Slice>> slices;
    std::set<long long> namedProcesses, usedProcesses;
    std::set<std::pair<long long, long long>> namedThreads, usedThreads;

    const json &events = document["traceEvents"];
    for (size_t i = 0; i < events.size(); ++i) {
        const json &event = events[i];
        std::string where = "event " + std::to_string(i);
        if (!event.is_object()) {
            problems.push_back(where + ": not an object");
            continue;
        }
        // The order of the tests matters: get<std::string>() throws on a value that is not a
        // string.
        if (!event.contains("ph") || !event["ph"].is_string() ||
            !kPhases.count(event["ph"].get<std::string>())) {
            problems.push_back(where + ": no phase, or one these exports do not use");
            continue;
        }
        const std::string ph = event["ph"].get<std::string>();
        if (!event.contains("name") || !event["name"].is_string() ||
            event["name"].get<std::string>().empty()) {
            problems.push_back(where + ": no name");
            continue;
        }
        where += " (" + ph + " \"" + event["name"].get<std::string>() + "\")";
        if (!event.contains("pid") || !event["pid"].is_number_integer() || !event.contains("tid") ||
            !event["tid"].is_number_integer()) {
            problems.push_back(where + ": pid and tid must be integers");
            continue;
        }
        const long long pid = event["pid"].get<long long>();
        const long long tid = event["tid"].get<long long>();
        // The event is checked further after this, so later code cannot take args to be an object.
        if (event.contains("args") && !event["args"].is_object()) {
            problems.push_back(where + ": args is not an object");
        }
        if (ph == "M") {
            checkMetadata(event, where, problems);
            if (event["name"] == "process_name") namedProcesses.insert(pid);
            if (event["name"] == "thread_name") namedThreads.insert({pid, tid});
            // Metadata needs no ts and does not count as use of its track, so a named track
            // without events is no problem.
            continue;
        }
        if (!event.contains("ts") || !event["ts"].is_number() || !std::isfinite(event["ts"].get<double>()) ||
            event["ts"].get<double>() < 0) {
            problems.push_back(where + ": no ts, or a negative one");
            continue;
        }
        // Noted before the phase checks, so an event with a bad dur still requires its process and
        // thread to be named.
        usedProcesses.insert(pid);
        usedThreads.insert({pid, tid});
        if (ph == "X") {
            if (!event.contains("dur") || !event["dur"].is_number() || event["dur"].get<double>() < 0) {
                problems.push_back(where + ": complete event without a dur of 0 or more");
                continue;
            }
            // Start and duration are rounded apart and then added: ts 1.5 and dur 0.25 give 1500
            // and 1750.
            const long long start = nanoseconds(event["ts"]);
            slices[{pid, tid}].push_back({start, start + nanoseconds(event["dur"]), event["name"]});
        } else if (ph == "i" || ph == "I") {
            // A missing scope reads as "" and is reported; no default is assumed.
            const std::string scope = event.value("s", "");
            if (scope != "g" && scope != "p" && scope != "t") {
                problems.push_back(where + ": instant event without a scope s of g, p or t");
            }
        } else if (ph == "C") {
            // Empty args fail too, as a counter needs at least one value to plot.
            bool numeric = event.contains("args") && event["args"].is_object() && !event["args"].empty();
            if (numeric) {
                for (const auto &item : event["args"].items())
                    numeric = numeric && item.value().is_number();
            }
            if (!numeric) problems.push_back(where + ": counter without numeric args");
        }
    }

    for (auto &track : slices) {
        std::vector<Slice> &list = track.second;
        // Of two slices with the same start the longer comes first, so that it can enclose the
        // other: 0-10 before 0-5 nests, the reverse would be reported.
        std::stable_sort(list.begin(), list.end(), [](const Slice &a, const Slice &b) {
            return a.startNs != b.startNs ? a.startNs < b.startNs : a.endNs > b.endNs;
        });
        // The slices that enclose the current point, innermost last. The pointers stay valid
        // because the list is not changed after the sort.
        std::vector<const Slice *> open;
        for (const Slice &slice : list) {
            // A slice that ends exactly where the next one starts is closed, so 0-10 followed by
            // 10-20 counts as neighbours.
            while (!open.empty() && open.back()->endNs <= slice.startNs)
                open.pop_back();
            // With 0-10 open, 5-15 is reported, while 5-10 fits because equal ends still nest.
            if (!open.empty() && slice.endNs > open.back()->endNs) {
                problems.push_back("pid " + std::to_string(track.first.first) + " tid " +
                                   std::to_string(track.first.second) + ": \"" + slice.name +
                                   "\" starts inside \"" + open.back()->name +
                                   "\" and ends after it (slices must nest)");
            }
            // Pushed even after a breach, so later slices are judged against this one.
            open.push_back(&slice);
        }
    }
    for (long long pid : usedProcesses) {
        if (!namedProcesses.count(pid))
            problems.push_back("pid " + std::to_string(pid) + " has no process_name");
    }
    for (const auto &thread : usedThreads) {
        if (!namedThreads.count(thread)) {
            problems.push_back("pid " + std::to_string(thread.first) + " tid " +
                               std::to_string(thread.second) + " has no thread_name");
        }
    }
    return problems;
}

}  // namespace wlctimelinetest
