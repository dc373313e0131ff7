#include <cstdio>

#include "writers.h"

namespace wlcctl::conformance {
namespace {

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string joinedLines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

void appendCase(const TestResult &result, const std::string &className, std::string *xml) {
    *xml += "    <testcase classname=\"" + xmlEscaped(className) + "\" name=\"" + xmlEscaped(result.name) +
            "\" time=\"" + seconds(result.seconds) + "\"";
    const std::string diagnostics = joinedLines(result.diagnostics);
    if (result.outcome == Outcome::kOk && diagnostics.empty()) {
        *xml += "/>\n";
        return;
    }
    *xml += ">\n";
    if (result.outcome == Outcome::kSkip) {
        *xml += "      <skipped message=\"" + xmlEscaped(result.reason) + "\"/>\n";
    } else if (result.outcome == Outcome::kFail || result.outcome == Outcome::kTimeout) {
        const bool timeout = result.outcome == Outcome::kTimeout;
        std::string message =
            timeout ? "timeout " + result.reason : (result.diagnostics.empty() ? "failed" : "");
        for (const std::string &line : result.diagnostics) {
            if (message.empty() && line.rfind("warning: ", 0) != 0) message = line;
        }
        if (message.empty()) message = "failed";
        *xml += "      <failure type=\"" + std::string(timeout ? "timeout" : "fail") + "\" message=\"" +
                xmlEscaped(message) + "\">" + xmlEscaped(diagnostics) + "</failure>\n";
    }
    if (!diagnostics.empty()) {
        *xml += "      <system-out>" + xmlEscaped(diagnostics) + "</system-out>\n";
    }
    *xml += "    </testcase>\n";
}

}  // namespace

std::string xmlEscaped(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // XML 1.0 has no other control characters; the texts are ASCII
            // (driver text is quoted with escapes before it gets here).
            if (c >= 0x20 || c == '\n' || c == '\t') {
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
        cases.emplace_back(&result, suiteName);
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
