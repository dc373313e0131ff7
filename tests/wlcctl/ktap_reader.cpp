// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "ktap_reader.h"

#include <cstdlib>
#include <sstream>

namespace wlcctltest {
namespace {

// Parses KTAP text in two passes: splitLines turns it into lines with a depth, then Reader walks
// them with one shared position, pos_, and calls block again for nested subtests. Departures from
// the form are added to the document's errors while reading goes on where it can, so a result tree
// may come with errors and callers need to look at both. Problems of layout are listed before
// those of structure, because the split is finished before the first block is read.
struct Line {
    size_t depth;      // indentation / 4
    std::string text;  // without the indentation
    size_t number;     // 1-based line number, for messages
};

std::vector<Line> splitLines(const std::string &text, std::vector<std::string> *errors) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    size_t number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const size_t indent = raw.find_first_not_of(' ');
        if (indent == std::string::npos) {
            errors->push_back("line " + std::to_string(number) + " is empty");
            continue;
        }
        // Reported but kept, with the depth rounded down: 6 spaces give depth 1, and the text
        // still starts at the first character that is no space.
        if (indent % 4 != 0)
            errors->push_back("line " + std::to_string(number) + " is indented by " + std::to_string(indent) +
                              " spaces");
        lines.push_back({indent / 4, raw.substr(indent), number});
    }
    // getline returns a last line alike with or without its line end, so the text itself has to be
    // checked.
    if (!text.empty() && text.back() != '\n') errors->push_back("the last line has no line end");
    return lines;
}

class Reader {
public:
    Reader(const std::vector<Line> &lines, std::vector<std::string> *errors)
        : lines_(lines), errors_(errors) {}

    // One block at @p depth: version, header diagnostics, plan, results.
    std::vector<KtapTest> block(size_t depth, std::vector<std::string> *header,
                                std::vector<std::string> *trailer) {
        std::vector<KtapTest> tests;
        // Nothing is consumed when the version line is missing; for text with lines in it,
        // readKtap then finds the reader not done and adds a second error.
        if (!expect(depth, "KTAP version 1")) return tests;
        while (at(depth) && isDiagnostic(current().text))
            header->push_back(take().text.substr(2));
        size_t planned = 0;
        if (at(depth) && current().text.rfind("1..", 0) == 0 && number(current().text.substr(3), &planned)) {
            take();
        } else {
            error("no plan at depth " + std::to_string(depth));
        }
        std::vector<std::string> diagnostics;
        std::vector<KtapTest> subtests;
        // A shallower line ends the block and is left for the caller, whose parent result it may
        // be. At depth 0 no line is shallower, so the loop runs to the end of the text.
        while (pos_ < lines_.size() && lines_[pos_].depth >= depth) {
            const Line &line = current();
            if (line.depth > depth) {
                // Checking the version line here means the nested call consumes at least that
                // line, so the loop moves on. Other deeper lines are reported and dropped one at a
                // time.
                if (line.depth != depth + 1 || line.text != "KTAP version 1") {
                    error("line " + std::to_string(line.number) + ": unexpected indentation");
                    take();
                    continue;
                }
                std::vector<std::string> subHeader, subTrailer;
                subtests = block(depth + 1, &subHeader, &subTrailer);
                continue;
            }
            if (isDiagnostic(line.text)) {
                diagnostics.push_back(take().text.substr(2));
                continue;
            }
            KtapTest test;
            // The line is consumed before it is parsed, so a malformed one cannot stall the loop.
            // Diagnostics and subtests gathered so far then stay for the next result that parses.
            if (!result(take(), &test)) continue;
            test.diagnostics = diagnostics;
            test.subtests = subtests;
            diagnostics.clear();
            subtests.clear();
            // The expected number follows from the results accepted so far: after "ok 1 a" and a
            // malformed second line, "ok 3 c" is reported as expected 2.
            if (test.number != tests.size() + 1)
                error("test " + test.name + " is numbered " + std::to_string(test.number) + ", expected " +
                      std::to_string(tests.size() + 1));
            tests.push_back(test);
        }
        *trailer = diagnostics;
        if (!subtests.empty()) error("subtests without a parent result");
        if (tests.size() != planned)
            error("plan 1.." + std::to_string(planned) + " but " + std::to_string(tests.size()) +
                  " results at depth " + std::to_string(depth));
        return tests;
    }

    bool done() const { return pos_ == lines_.size(); }

private:
    static bool isDiagnostic(const std::string &text) { return text.rfind("# ", 0) == 0; }
    // Includes the check for the end of the lines; current and take have none, so they need this
    // or a test of pos_ first.
    bool at(size_t depth) const { return pos_ < lines_.size() && lines_[pos_].depth == depth; }
    const Line &current() const { return lines_[pos_]; }
    const Line &take() { return lines_[pos_++]; }
    void error(const std::string &message) { errors_->push_back(message); }

    bool expect(size_t depth, const std::string &text) {
        if (at(depth) && current().text == text) {
            take();
            return true;
        }
        error("expected \"" + text + "\" at depth " + std::to_string(depth));
        return false;
    }

    // Digits only, at least one.
    static bool number(const std::string &text, size_t *value) {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
        *value = std::stoul(text);
        return true;
    }

    // "ok N name", "not ok N name", each with an optional " # SKIP reason"
    // or " # TIMEOUT reason".
    bool result(const Line &line, KtapTest *test) {
        std::string rest = line.text;
        test->ok = rest.rfind("ok ", 0) == 0;
        if (!test->ok && rest.rfind("not ok ", 0) != 0) return noResult(line);
        // Drops "ok " (3 characters) or "not ok " (7). "ok 2 foo # SKIP no driver" leaves "2 foo #
        // SKIP no driver", which gives number 2, name "foo", directive "SKIP" and reason "no
        // driver".
        rest = rest.substr(test->ok ? 3 : 7);
        const size_t blank = rest.find(' ');
        if (blank == std::string::npos || !number(rest.substr(0, blank), &test->number))
            return noResult(line);
        rest = rest.substr(blank + 1);
        const size_t hash = rest.find(" # ");
        test->name = rest.substr(0, hash);
        // Catches a directive with wrong spacing, which would otherwise pass as part of the name:
        // "foo #SKIP" has no " # " to split at, and two blanks before the # leave one at the end
        // of the name.
        if (test->name.empty() || test->name.find('#') != std::string::npos || test->name.back() == ' ')
            return noResult(line);
        if (hash != std::string::npos) {
            const std::string directive = rest.substr(hash + 3);
            const size_t space = directive.find(' ');
            test->directive = directive.substr(0, space);
            if (space != std::string::npos) test->reason = directive.substr(space + 1);
            if (test->directive != "SKIP" && test->directive != "TIMEOUT") return noResult(line);
        }
        // A directive that contradicts the ok flag is an error, but the result is still returned,
        // so the numbering and the plan count are not upset.
        if (test->directive == "SKIP" && !test->ok) error(test->name + ": a skip must be \"ok\"");
        if (test->directive == "TIMEOUT" && test->ok) error(test->name + ": a timeout is \"not ok\"");
        return true;
    }

    bool noResult(const Line &line) {
        error("line " + std::to_string(line.number) + " is no result: " + line.text);
        return false;
    }

    // Held by reference: the vector must outlive the reader and stay unchanged, as it does in
    // readKtap.
    const std::vector<Line> &lines_;
    std::vector<std::string> *errors_;
    size_t pos_ = 0;
};

}  // namespace

KtapDocument readKtap(const std::string &text) {
    KtapDocument document;
    const std::vector<Line> lines = splitLines(text, &document.errors);
    Reader reader(lines, &document.errors);
    document.tests = reader.block(0, &document.header, &document.trailer);
    if (!reader.done()) document.errors.push_back("text after the last block");
    return document;
}

// Searches the given level, not the subtests below it, and returns the first match. The pointer
// refers into the vector, so it ends with it.
const KtapTest *findTest(const std::vector<KtapTest> &tests, const std::string &name) {
    for (const KtapTest &test : tests)
        if (test.name == name) return &test;
    return nullptr;
}

}  // namespace wlcctltest
