// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "writers.h"

#include "report_text.h"

namespace wlcctl::conformance {

// Writes results as KTAP text and works out a run's totals and exit code. KtapWriter::begin()
// prints the version, comments and plan and has to come first; write() then prints one result at a
// time through writeResult(), which calls itself for subtests. Both flush, so a reader of the
// stream sees progress as it happens. countResults() reduces the outcomes to a Totals, from which
// totalsLine() and exitCode() are derived.
std::string ktapResultLine(size_t number, const TestResult &result) {
    std::string line =
        (result.outcome == Outcome::kOk || result.outcome == Outcome::kSkip) ? "ok " : "not ok ";
    line += std::to_string(number) + " " + printableLine(result.name);
    if (result.outcome == Outcome::kSkip) line += " # SKIP " + printableLine(result.reason);
    if (result.outcome == Outcome::kTimeout) {
        line += " # TIMEOUT" + (result.reason.empty() ? "" : " " + printableLine(result.reason));
    }
    return line;
}

void KtapWriter::begin(size_t plan, const std::vector<std::string> &comments) {
    out_ << "KTAP version 1\n";
    for (const std::string &text : comments)
        out_ << "# " << printableLine(text) << "\n";
    out_ << "1.." << plan << "\n" << std::flush;
}

void KtapWriter::writeResult(size_t number, const TestResult &result, const std::string &indent) {
    // Subtests form a report of their own, four spaces deeper and numbered from 1. The parent's
    // result line closes it and so has to come after them.
    if (!result.subtests.empty()) {
        const std::string inner = indent + "    ";
        out_ << inner << "KTAP version 1\n" << inner << "1.." << result.subtests.size() << "\n";
        for (size_t i = 0; i < result.subtests.size(); ++i) {
            writeResult(i + 1, result.subtests[i], inner);
        }
    }
    for (const std::string &diagnostic : result.diagnostics) {
        out_ << indent << "# " << printableLine(diagnostic) << "\n";
    }
    out_ << indent << ktapResultLine(number, result) << "\n";
}

void KtapWriter::write(size_t number, const TestResult &result) {
    writeResult(number, result, "");
    out_ << std::flush;
}

void KtapWriter::comment(const std::string &text) {
    out_ << "# " << printableLine(text) << "\n" << std::flush;
}

std::string totalsLine(const Totals &totals) {
    return "Totals: pass:" + std::to_string(totals.ok) +
           " fail:" + std::to_string(totals.failed + totals.timedOut) +
           " xfail:0 xpass:0 skip:" + std::to_string(totals.skipped) + " error:0";
}

int Totals::exitCode() const {
    // A failure or timeout outranks everything else. A run without a single pass, such as one with
    // seven skips or no results, gives 4, so 0 means that something passed.
    if (failed > 0 || timedOut > 0) return 1;
    if (ok == 0) return 4;
    return 0;
}

Totals countResults(const std::vector<TestResult> &results) {
    Totals totals;
    // Only top-level results are counted; subtests are not looked at.
    for (const TestResult &result : results) {
        switch (result.outcome) {
        case Outcome::kOk: ++totals.ok; break;
        case Outcome::kFail: ++totals.failed; break;
        case Outcome::kSkip: ++totals.skipped; break;
        case Outcome::kTimeout: ++totals.timedOut; break;
        }
    }
    return totals;
}

}  // namespace wlcctl::conformance
