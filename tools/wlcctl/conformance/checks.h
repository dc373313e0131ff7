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

// Leaves the channel reset and idle and writes back what the active tests
// changed; what it did goes into @p result's diagnostics (it is not a test).
void restoreDriver(const CheckContext &context, const Deadline &deadline, TestResult *result);

}  // namespace wlcctl::conformance
