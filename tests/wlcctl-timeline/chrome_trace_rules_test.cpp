// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The checker of the Chrome trace rules finds each kind of fault: without
// that, a clean export would prove nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chrome_trace_rules.h"

namespace {

using nlohmann::json;

// These two events come first in every document the tests build, so they are events 0 and 1 and
// the first event under test is "event 2" in the expected messages. Adding or removing one shifts
// those numbers. Only pid 1 and its tid 1 are named here; the rows with tid 7 and pid 2 rely on
// that.
const char kNames[] =
    R"({"ph":"M","name":"process_name","pid":1,"tid":0,"args":{"name":"session"}},
       {"ph":"M","name":"thread_name","pid":1,"tid":1,"args":{"name":"requests"}})";

// Takes one or more JSON events separated by commas. An empty string would leave a comma before
// the closing bracket, and json::parse would throw.
std::vector<std::string> problems(const std::string &events) {
    return wlctimelinetest::chromeTraceProblems(
        json::parse(std::string("{\"traceEvents\":[") + kNames + "," + events + "]}"));
}

TEST(ChromeTraceRules, AcceptsNestedSlicesInstantsAndCounters) {
    // These sit on the edges of the nesting rule: "wait" (10 to 15) starts together with "request"
    // (10 to 30), and "read", of no length, and "next" both start at 30, just where "request"
    // ends. Touching ends are no overlap.
    EXPECT_EQ(problems(R"({"ph":"X","name":"request","pid":1,"tid":1,"ts":10,"dur":20},
                          {"ph":"X","name":"wait","pid":1,"tid":1,"ts":10,"dur":5},
                          {"ph":"X","name":"read","pid":1,"tid":1,"ts":30,"dur":0},
                          {"ph":"X","name":"next","pid":1,"tid":1,"ts":30,"dur":1.5},
                          {"ph":"i","name":"wake","s":"t","pid":1,"tid":1,"ts":12},
                          {"ph":"C","name":"level","pid":1,"tid":1,"ts":12,"args":{"v":3}})"),
              std::vector<std::string>{});
}

struct BadCase {
    const char *events;
    const char *problem;
};

// Each row breaks the rule its message names. In the nesting row "a" runs from 10 to 20 and "b"
// from 15 to 25, so "b" outlasts the slice it began in.
const BadCase kBad[] = {
    {R"({"ph":"X","name":"request","pid":1,"tid":1,"ts":10})",
     "event 2 (X \"request\"): complete event without a dur of 0 or more"},
    {R"({"ph":"X","name":"request","pid":1,"tid":1,"ts":10,"dur":-1})",
     "event 2 (X \"request\"): complete event without a dur of 0 or more"},
    {R"({"ph":"X","name":"a","pid":1,"tid":1,"ts":10,"dur":10},
        {"ph":"X","name":"b","pid":1,"tid":1,"ts":15,"dur":10})",
     "pid 1 tid 1: \"b\" starts inside \"a\" and ends after it (slices must nest)"},
    {R"({"ph":"i","name":"wake","pid":1,"tid":1,"ts":10})",
     "event 2 (i \"wake\"): instant event without a scope s of g, p or t"},
    {R"({"ph":"C","name":"level","pid":1,"tid":1,"ts":10,"args":{"v":"high"}})",
     "event 2 (C \"level\"): counter without numeric args"},
    {R"({"ph":"X","name":"request","pid":1,"tid":1,"dur":1})",
     "event 2 (X \"request\"): no ts, or a negative one"},
    {R"({"ph":"X","name":"request","pid":1,"tid":"main","ts":1,"dur":1})",
     "event 2 (X \"request\"): pid and tid must be integers"},
    {R"({"ph":"B","name":"request","pid":1,"tid":1,"ts":1})",
     "event 2: no phase, or one these exports do not use"},
    {R"({"ph":"X","name":"","pid":1,"tid":1,"ts":1,"dur":1})", "event 2: no name"},
    {R"({"ph":"X","name":"read","pid":1,"tid":7,"ts":1,"dur":1})", "pid 1 tid 7 has no thread_name"},
    {R"({"ph":"X","name":"read","pid":2,"tid":1,"ts":1,"dur":1})", "pid 2 has no process_name"},
    {R"({"ph":"M","name":"thread_name","pid":1,"tid":2,"args":{}})",
     "event 2 (M \"thread_name\"): thread_name without a string args.name"},
    {R"({"ph":"M","name":"thread_sort_index","pid":1,"tid":1,"args":{"sort_index":"1"}})",
     "event 2 (M \"thread_sort_index\"): thread_sort_index without an integer args.sort_index"},
};

TEST(ChromeTraceRules, ReportsEachBrokenRule) {
    for (const BadCase &c : kBad) {
        SCOPED_TRACE(c.events);
        const std::vector<std::string> found = problems(c.events);
        // Indexing an empty result would be undefined, so the test stops here instead.
        ASSERT_FALSE(found.empty());
        // Only the first problem is compared. The pid 2 row needs this order: its thread is
        // unnamed too, but the missing process_name must be told first.
        EXPECT_EQ(found[0], c.problem);
    }
}

TEST(ChromeTraceRules, WantsTheObjectForm) {
    EXPECT_EQ(wlctimelinetest::chromeTraceProblems(json::parse("[]")),
              std::vector<std::string>{"not the object form: no \"traceEvents\" array"});
}

}  // namespace
