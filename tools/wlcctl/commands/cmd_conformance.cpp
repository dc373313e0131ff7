// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// conformance: checks the driver against what the library relies on and
// reports in KTAP (and JUnit XML, or JSON), as kselftest does.
#include <iostream>

#include "arguments/hex.h"
#include "arguments/numbers.h"
#include "commands.h"
#include "conformance/attribute_io.h"
#include "conformance/checks.h"
#include "conformance/test_runner.h"
#include "conformance/transfer.h"
#include "conformance/writers.h"
#include "context/command_error.h"
#include "context/context.h"
#include "output/output.h"
#include "output/report_file.h"
#include "tool_version.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

using conformance::CheckContext;
using conformance::CheckSpec;
using conformance::TestResult;

constexpr int kDefaultTimeoutMs = 5000;
constexpr uint64_t kMaxTimeoutMs = 600000;
constexpr int kExitCantCreate = 73;  // EX_CANTCREAT: the JUnit file cannot be written
constexpr size_t kMaxPropertyValue = 91;
// A proprietary request of 16 payload bytes: its 19-byte answer frame
// reads "19" in decimal and "13" in hex.
constexpr uint8_t kDefaultType = 5;
constexpr size_t kDefaultPayloadLength = 16;

conformance::Request parseRequest(const std::string &text) {
    conformance::Request request;
    if (text.empty()) {
        request.type = kDefaultType;
        for (size_t i = 0; i < kDefaultPayloadLength; ++i) {
            request.payload.push_back(static_cast<uint8_t>(i));
        }
        return request;
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        throw UsageError("--request \"" + text + "\": expected TYPE:HEX (e.g. 5:000102)");
    }
    request.type = static_cast<uint8_t>(parseUnsigned(text.substr(0, colon), "request type", 0, 31));
    request.payload = parseHex(text.substr(colon + 1), "request payload");
    if (request.payload.size() > WLC_MAX_FRAME_PAYLOAD) {
        throw UsageError("request payload of " + std::to_string(request.payload.size()) +
                         " bytes is over the limit of " + std::to_string(WLC_MAX_FRAME_PAYLOAD) + " bytes");
    }
    return request;
}

std::string describe(const conformance::DirectorySetting &setting) {
    return setting.path + " (" + setting.property + " from " + setting.source + ")";
}

std::vector<std::string> header(const CheckContext &context, bool active) {
    const conformance::DriverLocation &location = context.location;
    std::vector<std::string> lines = {std::string("wlcctl conformance ") + WLC_PROJECT_VERSION,
                                      "device directory " + describe(location.device),
                                      "power-supply directory " + describe(location.powerSupply),
                                      "fan_level " + location.fanLevelPath};
    if (!location.found) lines.push_back(location.notFound);
    if (active) {
        lines.push_back("active tests: frame type " + std::to_string(context.request.type) + ", " +
                        std::to_string(context.request.payload.size()) +
                        " payload bytes; the channel is reset at the end");
    } else {
        lines.push_back("read-only tests: nothing is written (--active sends requests)");
    }
    return lines;
}

void resetOnly(const CheckContext &context, const conformance::Deadline &, TestResult *result) {
    conformance::resetChannel(context, result);
}

// The --junit file could not be created or written: why, from errno.
std::string junitError(const std::string &path) {
    return "cannot write " + path + ": " + conformance::describeErrno(errno);
}

Json driverJson(const conformance::DriverLocation &location) {
    auto setting = [](const conformance::DirectorySetting &s) {
        return Json{{"path", s.path}, {"property", s.property}, {"source", s.source}};
    };
    Json document = {{"found", location.found},
                     {"device_dir", setting(location.device)},
                     {"psp_dir", setting(location.powerSupply)},
                     {"batt_dir", setting(location.battery)},
                     {"fan_level", location.fanLevelPath}};
    if (!location.found) document["not_found"] = location.notFound;
    return document;
}

}  // namespace

int runConformance(const Context &context, const ConformanceArgs &args) {
    const GlobalOptions &options = context.options;
    for (const std::string *dir : {&options.devDir, &options.pspDir, &options.battDir}) {
        if (dir->size() > kMaxPropertyValue) {
            throw UsageError("a directory is longer than " + std::to_string(kMaxPropertyValue) +
                             " characters");
        }
    }
    CheckContext checks;
    checks.request = parseRequest(args.request);
    checks.timeoutMs =
        args.timeoutMs.empty()
            ? kDefaultTimeoutMs
            : static_cast<int>(parseUnsigned(args.timeoutMs, "--timeout-ms", 1, kMaxTimeoutMs));
    // Written whole at the end, also of a run that was stopped.
    ReportFile junit;
    if (!args.junit.empty() && !junit.open(args.junit)) {
        throw CommandError(kExitCantCreate, junitError(args.junit));
    }
    checks.location = conformance::locateDriver(options.devDir, options.pspDir, options.battDir);
    const bool active = args.active && checks.location.found;
    // Requests need the device to themselves, as every other wlcctl request.
    if (active) context.lockDirectory(checks.location.device.path);
    // From here on a stop signal is taken, not obeyed at once: the driver is
    // put back first.
    conformance::TestRunner runner(context.lockDescriptor());
    std::vector<std::string> lines = header(checks, args.active);
    if (active && conformance::exists(checks.path("stream"))) {
        // Read in a test's process too: a stream that blocks (a FIFO) must
        // not hang the run with the lock held.
        const TestResult state = runner.run(checks, "stream", conformance::readDriverState);
        if (runner.interrupted()) {
            printError("conformance stopped by " + conformance::signalName(runner.stopSignal()) +
                       " before the tests; nothing was changed");
            runner.endBySignal();
        }
        if (state.ok()) {
            checks.streamBefore = state.facts.value("stream", "");
        } else {
            lines.push_back(
                "stream could not be read before the tests, so it is not written back after them: " +
                state.failure);
        }
    }

    const bool json = options.json;
    conformance::KtapWriter ktap(std::cout);
    const std::vector<CheckSpec> &table = conformance::checkTable();
    if (!json) ktap.begin(table.size(), lines);
    // Output that cannot be written (a reader that went away, as `| head`
    // does) ends the tests; the driver is still put back.
    bool outputLost = !json && !std::cout;
    std::vector<TestResult> results;
    bool sent = false;
    std::string stoppedIn;
    for (const CheckSpec &entry : table) {
        if (outputLost) break;
        TestResult result;
        if (!checks.location.found) {
            result = conformance::skipped(entry.name, "no driver");
        } else if (entry.active && !args.active) {
            result = conformance::skipped(entry.name, "sends requests: run with --active");
        } else {
            if (entry.active) sent = true;
            result = runner.run(checks, entry.name, entry.run);
            if (runner.interrupted()) {
                stoppedIn = entry.name;
                results.push_back(result);
                break;
            }
            // The next test starts from an idle channel.
            if (entry.active && result.outcome != conformance::Outcome::kOk &&
                result.outcome != conformance::Outcome::kSkip) {
                runner.run(checks, "reset", resetOnly);
                if (runner.interrupted()) {
                    stoppedIn = entry.name;
                    results.push_back(result);
                    break;
                }
            }
        }
        checks.earlier[entry.name] = result;
        results.push_back(result);
        if (!json) {
            ktap.write(results.size(), result);
            outputLost = !std::cout;
        }
    }
    const int stopSignal = runner.stopSignal();
    // A run that was stopped still reports every test: the one it stopped
    // in as written above, each one after it as not run.
    const size_t shown = stopSignal != 0 && !stoppedIn.empty() ? results.size() - 1 : results.size();
    const std::string why = stopSignal != 0 ? "not run: stopped by " + conformance::signalName(stopSignal)
                                            : "not run: the output could not be written";
    for (size_t i = results.size(); i < table.size(); ++i) {
        TestResult notRun;
        notRun.name = table[i].name;
        notRun.fail(why);
        results.push_back(notRun);
    }
    const std::string after = stopSignal == 0 ? "after the active tests: "
                                              : "stopped by " + conformance::signalName(stopSignal) +
                                                    (stoppedIn.empty() ? "" : " during " + stoppedIn) + ": ";
    std::vector<std::string> putBack;
    if (sent) {
        const TestResult restored = runner.run(checks, "restore", conformance::restoreDriver);
        putBack = restored.diagnostics;
        if (runner.interrupted()) {
            putBack.push_back("the driver was not put back: a second signal stopped that too");
        } else if (restored.outcome == conformance::Outcome::kTimeout) {
            putBack.push_back("the channel reset did not end in time");
        }
        for (const std::string &line : putBack) {
            if (!json) ktap.comment(after + line);
        }
        context.requestEnded();
    }
    const conformance::Totals totals = conformance::countResults(results);
    if (!json && stopSignal != 0) {
        for (size_t i = shown; i < results.size(); ++i)
            ktap.write(i + 1, results[i]);
        ktap.comment(conformance::totalsLine(totals));
    }
    // -J's one document, also for a run that a signal stopped: its
    // exit_code is then the signal's status.
    auto printDocument = [&](int exitCode) {
        Json tests = Json::array();
        for (const TestResult &result : results)
            tests.push_back(conformance::toJson(result));
        printJson({{"driver", driverJson(checks.location)},
                   {"active", args.active},
                   {"tests", tests},
                   {"totals",
                    {{"ok", totals.ok},
                     {"fail", totals.failed},
                     {"skip", totals.skipped},
                     {"timeout", totals.timedOut}}},
                   {"exit_code", exitCode}});
    };
    auto writeJunit = [&] {
        return args.junit.empty() || junit.commit(conformance::junitXml(results, "wlcctl.conformance"));
    };
    if (stopSignal != 0) {
        if (!writeJunit()) printError(junitError(args.junit));
        std::string summary;
        for (const std::string &line : putBack)
            summary += "; " + line;
        printError("conformance " + after.substr(0, after.size() - 2) +
                   (sent ? summary : "; nothing was changed"));
        if (json) printDocument(128 + stopSignal);
        runner.endBySignal();
    }
    // A SIGPIPE held back for a lost output is delivered as the runner goes,
    // at the end of this function.
    if (!json) {
        ktap.comment(conformance::totalsLine(totals));
    } else {
        printDocument(totals.exitCode());
    }
    if (!writeJunit()) throw CommandError(kExitCantCreate, junitError(args.junit));
    return totals.exitCode();
}

}  // namespace wlcctl
