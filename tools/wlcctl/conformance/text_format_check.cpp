// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// text-formats: one subtest per text attribute the library reads.
#include <cerrno>

#include "attribute_table.h"
#include "checks.h"
#include "text_formats.h"

namespace wlcctl::conformance {
namespace {

// Reads each attribute named by textAttributes() and turns what checkTextFormat() finds into one
// subtest. checkOne() asks reachError() first and skips what is absent or out of reach, then reads
// the text and copies notes, warnings and failures into the subtest. checkTextFormats() collects
// the subtests, fails the parent as soon as one fails, and skips it when none ran.
bool isOptional(const std::string &name) {
    for (const AttributeSpec &entry : attributeTable()) {
        if (name == entry.name) return entry.optional;
    }
    return false;
}

TestResult checkOne(const CheckContext &context, const std::string &name) {
    TestResult subtest;
    subtest.name = name;
    const std::string path = context.path(name);
    const int error = reachError(path);
    if (error == ENOENT) {
        subtest.skip(isOptional(name) ? "absent" : "missing (see attributes)");
        return subtest;
    }
    if (error != 0) {
        subtest.skip(unreachable(error) + " (see attributes)");
        return subtest;
    }
    const ReadResult read = readAttribute(path);
    if (read.error != 0) {
        subtest.fail(name + " cannot be read: " + describeErrno(read.error));
        return subtest;
    }
    const FormatFinding finding = checkTextFormat(name, read.text);
    for (const std::string &note : finding.notes)
        subtest.note(note);
    for (const std::string &warning : finding.warnings)
        subtest.warn(warning);
    for (const std::string &failure : finding.failures)
        subtest.fail(failure);
    return subtest;
}

}  // namespace

void checkTextFormats(const CheckContext &context, const Deadline &, TestResult *result) {
    bool anyRan = false;
    for (const std::string &name : textAttributes()) {
        TestResult subtest = checkOne(context, name);
        // Only the outcome goes up to the parent; the diagnostics stay in the subtest. It has to
        // be looked at before the move below.
        if (subtest.outcome == Outcome::kFail) result->outcome = Outcome::kFail;
        if (subtest.outcome != Outcome::kSkip) anyRan = true;
        result->subtests.push_back(std::move(subtest));
    }
    // Cannot hide a failure: a failed subtest is not a skipped one, so it has set anyRan.
    if (!anyRan) result->skip("no text attribute to read");
}

}  // namespace wlcctl::conformance
