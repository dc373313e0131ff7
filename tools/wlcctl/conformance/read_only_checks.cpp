// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The read-only tests: attributes, flag-text, flag-pollable and
// flag-poll-quiet. They open, read and poll; they write nothing and read
// nothing the driver acts on (rxdata is only opened), so they are safe
// beside a running charging service.
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "attribute_table.h"
#include "checks.h"

namespace wlcctl::conformance {
namespace {

// Checks that the driver's attributes can be reached with the access the library needs, and that
// the two done flags listed here read and poll in the way its waits rely on. Each check works
// alone on the shared context and puts its notes, failures and facts on the result. A failure does
// not end a check, so one run reports on all the attributes or both flags. The flag checks first
// let skipUnless() decide whether they can run.
const std::vector<std::string> kFlags = {"txdone", "rxdone"};

// How long a poll gets to report a fresh descriptor's pending event, and
// how long a quiet one must stay quiet.
constexpr int kFreshPollMs = 200;
constexpr int kQuietPollMs = 300;
// Attempts of flag-poll-quiet; a flag that reports with its text unchanged
// in this many of them fails.
constexpr int kQuietAttempts = 3;
constexpr int kQuietFailures = 2;

// "" when the attribute gives the access it needs, else what went wrong.
std::string accessProblem(const AttributeSpec &entry, const std::string &path) {
    const bool reads = entry.access == Access::kRead || entry.access == Access::kReadWrite;
    const bool writes = entry.access == Access::kWrite || entry.access == Access::kReadWrite;
    // Read-write attributes go through both this test and the next, and the first problem found is
    // returned. Writing is tried only by opening, since a real write would act on the driver.
    if (writes) {
        const int error = tryOpen(path, O_WRONLY);
        if (error != 0) return "does not open for writing: " + describeErrno(error);
    }
    if (reads) {
        const ReadResult read = readAttribute(path);
        if (read.error != 0) return "cannot be read: " + describeErrno(read.error);
    }
    // This kind is opened but not read, because reading it could take data from a running service.
    if (entry.access == Access::kOpenRead) {
        const int error = tryOpen(path, O_RDONLY);
        if (error != 0) return "does not open for reading: " + describeErrno(error);
    }
    return "";
}

std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

void checkAttributes(const CheckContext &context, const Deadline &, TestResult *result) {
    std::vector<std::string> optional;
    for (const AttributeSpec &entry : attributeTable()) {
        const std::string path = context.path(entry.name);
        const int error = reachError(path);
        // Absence is handled before other errors because it is the only one an optional attribute
        // may have without failing the test.
        if (error == ENOENT) {
            if (entry.optional) {
                optional.push_back(std::string(entry.name) + " absent");
            } else {
                result->fail(std::string(entry.name) + " is missing (" + path + "): " + entry.withoutIt);
            }
            continue;
        }
        // There, but not to be opened (a symlink loop): the library fails on
        // it as on a missing one, optional or not.
        if (error != 0) {
            result->fail(std::string(entry.name) + " " + unreachable(error) + " (" + path +
                         "): " + entry.withoutIt);
            continue;
        }
        // An attribute that exists but refuses its access is a failure, optional or not.
        const std::string problem = accessProblem(entry, path);
        if (!problem.empty()) {
            result->fail(std::string(entry.name) + " " + problem + "; " + entry.withoutIt);
        } else if (entry.optional) {
            // context.path() has already applied the fallback, so a fan_level path outside the
            // device directory means that the battery directory's one is in use.
            const bool battery = entry.directory == Directory::kFanLevel &&
                                 path != context.location.device.path + "/fan_level";
            optional.push_back(std::string(entry.name) + " present" +
                               (battery ? " (battery directory)" : ""));
        }
    }
    result->note("optional: " + joined(optional));
}

void checkFlagText(const CheckContext &context, const Deadline &, TestResult *result) {
    if (context.skipUnless({}, kFlags, result)) return;
    // Y/N, as a kernel bool shows, can be read round by the active tests.
    bool yesNo = true;
    for (const std::string &flag : kFlags) {
        const ReadResult read = readAttribute(context.path(flag));
        const char first = read.text.empty() ? '\0' : read.text[0];
        // One flag that is unreadable, empty or starts with another character is enough to clear
        // yesNo for both.
        if (read.error != 0 || std::string("01YyNn").find(first) == std::string::npos || first == '\0') {
            yesNo = false;
        }
        if (read.error != 0) {
            result->fail(flag + " cannot be read: " + describeErrno(read.error));
        } else if (read.text.empty()) {
            result->fail(flag + " reads nothing; a done flag reads '0' or '1' as its first byte");
        } else if (read.text[0] != '0' && read.text[0] != '1') {
            result->fail(flag + " reads " + quoteText(read.text) +
                         ": the library takes only '1' as done, so it never sees done");
        } else {
            result->note(flag + " reads " + quoteText(read.text));
        }
    }
    // The fact goes only with a failure. "Y" and "0" set it, since "Y" fails above; "0" and "1"
    // pass and leave it unset; "Y" and "x" fail without it.
    if (!result->ok() && yesNo) result->facts["yes_no"] = true;
}

void checkFlagPollable(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipUnless({}, kFlags, result)) return;
    for (const std::string &flag : kFlags) {
        FlagWatch watch;
        const int error = watch.openFresh(context.path(flag));
        if (error != 0) {
            result->fail(flag + " does not open: " + describeErrno(error));
            continue;
        }
        short revents = 0;
        // The wait is cut to the time left but is at least 1 ms: 1000 ms left gives 200, 50 gives
        // 50, and 0 gives 1.
        const int waitMs = std::min(kFreshPollMs, std::max(deadline.remainingMs(), 1));
        const int reported = watch.wait(waitMs, &revents);
        // errno is saved at once, because the file system lookup and the string building that
        // follow may overwrite it.
        const int pollError = errno;
        const std::string fileSystem = fileSystemName(context.path(flag));
        const std::string on = fileSystem.empty() ? "" : " (file system: " + fileSystem + ")";
        // A report counts only if it carries POLLPRI or POLLERR; one with other bits alone is
        // treated below like silence.
        if (reported == 1 && (revents & (POLLPRI | POLLERR)) != 0) {
            result->note(flag + ": a fresh descriptor reports its pending event" + on);
        } else if (reported < 0) {
            result->fail(flag + ": poll fails: " + describeErrno(pollError) +
                         "; the library returns WLC_ERR_INVALID from every wait");
        } else {
            result->facts["poll_silent"] = true;
            result->fail(flag + ": a fresh descriptor polled for POLLPRI|POLLERR reported nothing in " +
                         std::to_string(waitMs) + " ms" + on +
                         ", as a plain file or a debugfs node does; every wait of the library runs "
                         "out and ends in a channel reset");
        }
    }
}

void checkFlagPollQuiet(const CheckContext &context, const Deadline &deadline, TestResult *result) {
    if (context.skipUnless({}, kFlags, result)) return;
    for (const std::string &flag : kFlags) {
        int unchangedReports = 0;
        int changes = 0;
        bool quiet = false;
        std::string before;
        // One quiet attempt settles the flag as good and two unchanged reports settle it as bad;
        // otherwise all three attempts are used.
        for (int attempt = 0; attempt < kQuietAttempts && !quiet && unchangedReports < kQuietFailures;
             ++attempt) {
            // The text is read before the watch is opened, so a change during the attempt shows up
            // in the comparison after the wait.
            before = readAttribute(context.path(flag)).text;
            FlagWatch watch;
            const int error = watch.open(context.path(flag));
            if (error != 0) {
                result->fail(flag + " does not open: " + describeErrno(error));
                break;
            }
            const int waitMs = std::min(kQuietPollMs, std::max(deadline.remainingMs(), 1));
            if (watch.wait(waitMs) == 0) {
                quiet = true;
            } else if (readAttribute(context.path(flag)).text == before) {
                // A single such report proves little, since the flag may have changed and changed
                // back between the two reads; hence the count.
                ++unchangedReports;
            } else {
                ++changes;  // traffic on the channel: the report was due
            }
        }
        // A quiet attempt wins even if an earlier one reported with the text unchanged.
        if (quiet) {
            result->note(flag + ": after a read, poll sleeps while nothing changes");
        } else if (unchangedReports >= kQuietFailures) {
            result->fail(flag + ": after a read, poll for POLLPRI|POLLERR reported within " +
                         std::to_string(kQuietPollMs) + " ms although " + flag + " still read " +
                         quoteText(before) +
                         "; the library spins reopening the flag instead of sleeping, and its waits "
                         "never run out");
        } else if (changes > 0 && result->outcome == Outcome::kOk) {
            result->skip(flag + " changed during every attempt (traffic on the channel?)");
        }
    }
}

}  // namespace wlcctl::conformance
