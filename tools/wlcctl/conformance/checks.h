// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The conformance tests: their names, order and tier, and what each one
// gets to work with. Each test runs in a process of its own (test_runner.h)
// and fills in a TestResult.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "attribute_io.h"
#include "driver_location.h"
#include "test_result.h"

namespace wlcctl::conformance {

// The framed request the active tests send.
struct Request {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

// How the active tests read a driver that an earlier test found breaking a
// rule they can read round, so that they still judge their own rules: each
// is set from what that earlier test found and handed back in its facts.
struct Reading {
    bool yesNoFlags = false;    // flag-text: the flags read Y/N; 'Y' is taken as done
    bool pollByValue = false;   // flag-pollable: poll reports nothing; waits read the value
    bool txlenLineEnd = false;  // send: txlen takes the length only with a line end

    // The flag's first byte means done.
    bool done(char first) const { return first == '1' || (yesNoFlags && (first == 'Y' || first == 'y')); }
};

struct CheckContext {
    DriverLocation location;
    Request request;
    int timeoutMs = 5000;
    // stream's text before the active tests ("" when absent or unreadable),
    // for writing it back.
    std::string streamBefore;
    // The results of the tests that ran before this one, by name.
    std::map<std::string, TestResult> earlier;

    std::string path(const std::string &attribute) const { return location.path(attribute); }
    // The earlier test @p name ended ok.
    bool passed(const std::string &name) const;
    // Skips @p result when an earlier test it builds on did not pass, or an
    // attribute it needs is missing; true when it did.
    bool skipUnless(const std::vector<std::string> &tests, const std::vector<std::string> &attributes,
                    TestResult *result) const;
    // What the earlier tests found that the active tests read round.
    Reading reading() const;
    // For an active test: skips @p result when an attribute it needs is
    // missing, when the done flags read as neither done nor not done, or,
    // with @p afterSend, when send saw no txdone rise (then nothing can be
    // sent to judge by). Otherwise notes each tolerant reading it uses, naming
    // the test that found its cause; false when the test can run.
    bool skipActive(const std::vector<std::string> &attributes, bool afterSend, TestResult *result) const;
};

using CheckFunction = void (*)(const CheckContext &context, const Deadline &deadline, TestResult *result);

struct CheckSpec {
    const char *name;
    bool active;  // sends requests: only with --active
    CheckFunction run;
};

// Every test, in the order they run.
const std::vector<CheckSpec> &checkTable();

// Read-only tests (read_only_checks.cpp, text_format_check.cpp).
void checkAttributes(const CheckContext &context, const Deadline &deadline, TestResult *result);
void checkFlagText(const CheckContext &context, const Deadline &deadline, TestResult *result);
void checkFlagPollable(const CheckContext &context, const Deadline &deadline, TestResult *result);
void checkFlagPollQuiet(const CheckContext &context, const Deadline &deadline, TestResult *result);
void checkTextFormats(const CheckContext &context, const Deadline &deadline, TestResult *result);

// Active tests (transfer_checks.cpp, reset_checks.cpp).
void checkSend(const CheckContext &context, const Deadline &deadline, TestResult *result);
void checkReceive(const CheckContext &context, const Deadline &deadline, TestResult *result);
void checkFreshAnswer(const CheckContext &context, const Deadline &deadline, TestResult *result);
void checkCcreset(const CheckContext &context, const Deadline &deadline, TestResult *result);
void checkBusy(const CheckContext &context, const Deadline &deadline, TestResult *result);

// Reads what the active tests change (stream), before they run, into
// @p result's facts ("stream": its text); a failure when it cannot.
void readDriverState(const CheckContext &context, const Deadline &deadline, TestResult *result);

// Leaves the channel reset and idle and writes back what the active tests
// changed; what it did goes into @p result's diagnostics (it is not a test).
void restoreDriver(const CheckContext &context, const Deadline &deadline, TestResult *result);

}  // namespace wlcctl::conformance
