// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The capture library against the fixture captures that the Python trace
// reader is tested on (tests/fixtures/captures, whose README describes the
// expected files): the same events, the same decoded bytes, the same lines
// skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture_log.h"
#include "trace_record.h"

namespace {

using nlohmann::json;

std::string fixturePath(const std::string &name) { return std::string(WLC_CAPTURE_FIXTURES) + "/" + name; }

// Every capture of the folder, by name without ".jsonl", as the Python and
// Rust tests find them.
std::vector<std::string> captures() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(WLC_CAPTURE_FIXTURES))
        if (entry.path().extension() == ".jsonl") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

json expectedOf(const std::string &capture) {
    return json::parse(slurp(fixturePath(capture + ".expected.json")));
}

std::string bytesOf(const json &event) {
    std::string bytes;
    for (const json &b : event.value("bytes", json::array()))
        bytes.push_back(static_cast<char>(b.get<int>()));
    return bytes;
}

// The kind of step a file event becomes; "" for the events that are none.
std::string stepKindOf(const std::string &ev) {
    static const std::map<std::string, std::string> kKinds = {{"lookup", "lookup"}, {"open", "open"},
                                                              {"read", "read"},     {"write", "write"},
                                                              {"poll", "poll"},     {"release", "close"}};
    auto it = kKinds.find(ev);
    return it == kKinds.end() ? "" : it->second;
}

class SharedFixture : public testing::TestWithParam<std::string> {};

// The steps the replay and the timeline play come from the expected file
// events: each step is the event on its line, with the same time, process,
// open file, path, bytes and error; every file event but the kernel's
// repeated poll requests is a step; and the lines skipped are counted.
TEST_P(SharedFixture, StepsAreTheExpectedFileEvents) {
    const std::string capture = GetParam();
    const json want = expectedOf(capture);
    std::map<size_t, json> eventOfLine;
    for (const json &e : want["events"])
        eventOfLine[e["trace_line"].get<size_t>()] = e;

    std::vector<capture::CaptureStep> steps;
    capture::CaptureReader reader([&steps](capture::CaptureStep &&s) { steps.push_back(std::move(s)); });
    std::string error;
    ASSERT_TRUE(capture::streamCaptureFile(fixturePath(capture + ".jsonl"), &reader, &error)) << error;
    EXPECT_EQ(reader.format(), capture::CaptureFormat::WlcsimTrace);
    EXPECT_EQ(reader.skippedLines(), want["skipped_lines"].get<size_t>());

    std::set<size_t> stepLines;
    for (const capture::CaptureStep &s : steps) {
        SCOPED_TRACE(capture + ".jsonl:" + std::to_string(s.line));
        stepLines.insert(s.line);
        auto found = eventOfLine.find(s.line);
        ASSERT_NE(found, eventOfLine.end()) << "a step from a line that is no expected event";
        const json &e = found->second;
        EXPECT_EQ(capture::stepKindName(s.kind), stepKindOf(e["ev"]));
        EXPECT_EQ(s.timeNs, e["ts_ns"].get<long long>());
        EXPECT_EQ(s.pid, e.value("pid", 0));
        EXPECT_EQ(s.fd, e.value("fh", -1LL));
        EXPECT_EQ(s.path, e.value("path", ""));
        EXPECT_EQ(s.role, e.value("attr", ""));
        EXPECT_EQ(s.error == 0 ? "" : capture::errnoToName(s.error), e.value("error", ""));
        if (s.kind == capture::StepKind::Open) {
            EXPECT_EQ(s.mode, e.value("mode", ""));
        }
        if (s.kind == capture::StepKind::Read || s.kind == capture::StepKind::Write) {
            EXPECT_EQ(s.bytes, bytesOf(e));
            EXPECT_EQ(s.offset, e.value("offset", -1LL));
        }
    }
    for (const auto &[line, e] : eventOfLine) {
        const std::string kind = stepKindOf(e["ev"]);
        if (!kind.empty() && kind != "poll") {
            EXPECT_EQ(stepLines.count(line), 1u)
                << capture << ".jsonl:" << line << ": no step for " << e.dump();
        }
    }
}

// An expected file's event from a record (the README's table: a field at
// the value that means "not given" is left out).
json asExpected(const capture::TraceRecord &r, size_t line) {
    json e = {{"trace_line", line}, {"ev", r.ev}, {"ts_ns", r.tsNs}};
    if (r.pid != 0) e["pid"] = r.pid;
    if (r.fh != -1) e["fh"] = r.fh;
    if (r.offset) e["offset"] = *r.offset;
    if (r.result != -1) e["result"] = r.result;
    if (r.step != 0) e["step"] = r.step;
    if (r.line != 0) e["line"] = r.line;
    if (r.hasBytes) {
        json bytes = json::array();
        for (unsigned char b : r.bytes)
            bytes.push_back(b);
        e["bytes"] = bytes;
    }
    const std::pair<const char *, const std::string *> texts[] = {
        {"path", &r.path},   {"attr", &r.attr},         {"data", &r.data},
        {"error", &r.error}, {"mode", &r.mode},         {"what", &r.what},
        {"cmd", &r.cmd},     {"expected", &r.expected}, {"got", &r.got}};
    for (const auto &[key, text] : texts)
        if (!text->empty()) e[key] = *text;
    if (r.changed) e["changed"] = *r.changed;
    if (r.spurious) e["spurious"] = true;
    if (!r.ok) e["ok"] = false;
    return e;
}

// Every line of the capture through the one trace-line decoder: the
// events, with their decoded fields and bytes, are the expected ones, and
// the lines it refuses are exactly the ones the expected file names.
TEST_P(SharedFixture, RecordsAreTheExpectedEvents) {
    const std::string capture = GetParam();
    const json want = expectedOf(capture);
    const std::string text = slurp(fixturePath(capture + ".jsonl"));
    json events = json::array(), skipped = json::array();
    size_t number = 0;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        capture::TraceRecord r;
        if (capture::parseTraceRecord(line, &r))
            events.push_back(asExpected(r, number));
        else
            skipped.push_back(number);
    }
    json wantSkipped = json::array();
    for (const json &s : want["skipped"])
        wantSkipped.push_back(s["trace_line"]);
    EXPECT_EQ(skipped, wantSkipped);
    EXPECT_EQ(skipped.size(), want["skipped_lines"].get<size_t>());
    ASSERT_EQ(events.size(), want["events"].size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i], want["events"][i]) << capture << ".jsonl, event " << i;
}

INSTANTIATE_TEST_SUITE_P(Captures, SharedFixture, testing::ValuesIn(captures()),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
