// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <cstdio>

#include "report_text.h"
#include "writers.h"

namespace wlcctl::conformance {
namespace {

// Turns a run's results into one JUnit XML document held in a string. junitXml() first flattens
// the results into a list of test cases, then counts their outcomes, puts the same counts on both
// wrapping elements and lets appendCase() add the cases in order. Names, reasons and diagnostics
// pass through printableLine() before xmlEscaped(), so control characters are already visible
// escapes when the markup is escaped. Times are given in seconds with three decimals.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The diagnostics as the body of an element: one printable line each.
std::string joinedLines(const std::vector<std::string> &lines) {
    std::string text;
    // The line end is added after printableLine(), so it stays a real one, while a line end inside
    // a diagnostic has already become a visible escape.
    for (const std::string &line : lines)
        text += printableLine(line) + "\n";
    return text;
}

// The failure's message: the line that gives its reason.
std::string failureMessage(const TestResult &result) {
    // A recorded failure text wins, even for a timeout. The last fallback keeps the message
    // attribute from being empty.
    if (!result.failure.empty()) return result.failure;
    if (result.outcome == Outcome::kTimeout) return "timed out " + result.reason;
    return "failed";
}

void appendCase(const TestResult &result, const std::string &className, std::string *xml) {
    *xml += "    <testcase classname=\"" + xmlEscaped(printableLine(className)) + "\" name=\"" +
            xmlEscaped(printableLine(result.name)) + "\" time=\"" + seconds(result.seconds) + "\"";
    const std::string diagnostics = joinedLines(result.diagnostics);
    // The opening tag is still missing its '>' here: a pass with no diagnostics closes itself, and
    // other cases need a body.
    if (result.outcome == Outcome::kOk && diagnostics.empty()) {
        *xml += "/>\n";
        return;
    }
    *xml += ">\n";
    if (result.outcome == Outcome::kSkip) {
        *xml += "      <skipped message=\"" + xmlEscaped(printableLine(result.reason)) + "\"/>\n";
    } else if (result.outcome == Outcome::kFail || result.outcome == Outcome::kTimeout) {
        const bool timeout = result.outcome == Outcome::kTimeout;
        *xml += "      <failure type=\"" + std::string(timeout ? "timeout" : "fail") + "\" message=\"" +
                xmlEscaped(printableLine(failureMessage(result))) + "\">" + xmlEscaped(diagnostics) +
                "</failure>\n";
    }
    // Not tied to an outcome, so a failed case carries its diagnostics twice, in the failure
    // element and here.
    if (!diagnostics.empty()) {
        *xml += "      <system-out>" + xmlEscaped(diagnostics) + "</system-out>\n";
    }
    *xml += "    </testcase>\n";
}

}  // namespace

std::string xmlEscaped(const std::string &text) {
    std::string out;
    // The bytes must be unsigned: a UTF-8 byte such as 0xc3 would be negative as a signed char and
    // end up as "?" below instead of being copied.
    for (unsigned char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Kept as they are in an attribute value too, where a parser
        // would turn them into spaces.
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        default:
            // XML 1.0 has no other control characters; the writers pass
            // text through printableLine() first, which leaves none.
            if (c >= 0x20) {
                out += static_cast<char>(c);
            } else {
                out += "?";
            }
        }
    }
    return out;
}

std::string junitXml(const std::vector<TestResult> &results, const std::string &suiteName) {
    std::vector<std::pair<const TestResult *, std::string>> cases;
    for (const TestResult &result : results) {
        // A result with subtests is replaced by them. For suite "s", a plain result and a result
        // "b" with two subtests give three cases: one under class "s" and two under "s.b". The
        // pointers stay valid because the results are not changed during the call.
        if (result.subtests.empty()) cases.emplace_back(&result, suiteName);
        for (const TestResult &subtest : result.subtests) {
            cases.emplace_back(&subtest, suiteName + "." + result.name);
        }
    }
    size_t failures = 0;
    size_t skipped = 0;
    double total = 0;
    for (const auto &entry : cases) {
        if (entry.first->outcome == Outcome::kFail || entry.first->outcome == Outcome::kTimeout) {
            ++failures;
        }
        if (entry.first->outcome == Outcome::kSkip) ++skipped;
    }
    // The time is summed over the top-level results, not over the flattened cases.
    for (const TestResult &result : results)
        total += result.seconds;
    const std::string counts = "tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
                               std::to_string(skipped) + "\" time=\"" + seconds(total) + "\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"" + xmlEscaped(suiteName) + "\" " + counts + ">\n";
    xml += "  <testsuite name=\"" + xmlEscaped(suiteName) + "\" " + counts + ">\n";
    for (const auto &entry : cases)
        appendCase(*entry.first, entry.second, &xml);
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

}  // namespace wlcctl::conformance
