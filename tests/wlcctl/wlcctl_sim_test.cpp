// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcctl end to end against the driver simulator: every command family in
// text and in JSON, exit codes, faults and what reached the driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "wlcctl_sim_fixture.h"

namespace {

using nlohmann::json;
using wlcctltest::RunOptions;
using wlcctltest::runTool;
using wlcctltest::StdoutTo;
using wlcctltest::ToolProcess;
using wlcctltest::ToolResult;
using wlcctltest::WlcctlSim;

// Checks each command by running the real tool as a child process and comparing its exit code,
// stdout and stderr with literal text. A test first puts the simulated driver into a state through
// command(), then runs the tool with run() or runJson(), and where it matters reads back an
// attribute or the trace to see what arrived. The simulator starts afresh per test, but inside a
// test its values and faults stay until changed, so the order of steps counts. The expected text
// below is shared: status and directory tests compare all of it, the info test its tail.
const char kDefaultStatus[] =
    "present:       yes, type 0x12, serial 0x12345678\n"
    "manufacturer:  0x1234\n"
    "alignment:     ok\n"
    "fan level:     2\n"
    "qispec:        13\n"
    "compatibility: 1\n"
    "maxpower:      15\n"
    "negopower:     10\n"
    "txlimitreason: 0\n";

// ---------------------------------------------------------------- status, info

TEST_F(WlcctlSim, StatusShowsEveryValue) {
    ToolResult result = run({"status"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, kDefaultStatus);
    EXPECT_EQ(result.err, "");

    // This starts the tool a second time, so the JSON comes from a new set of driver reads and not
    // from the text output above.
    json doc = runJson({"status"});
    // The whole object is compared, so an extra or a missing key fails too. JSON carries the
    // numbers in decimal: type 0x12 is 18 and serial 0x12345678 is 305419896.
    EXPECT_EQ(doc["presence"], json::parse(R"({"status":0,"status_name":"WLC_OK","present":true,)"
                                           R"("type":18,"serial":305419896})"));
    EXPECT_EQ(doc["manufacturer"]["value"], 0x1234);
    EXPECT_EQ(doc["alignment"]["state"], "ok");
    EXPECT_EQ(doc["fan_level"]["value"], 2);
    EXPECT_EQ(doc["info"]["qispec"]["value"], 13);
    EXPECT_EQ(doc["info"]["compatibility"]["value"], 1);
    EXPECT_EQ(doc["info"]["maxpower"]["value"], 15);
    EXPECT_EQ(doc["info"]["negopower"]["value"], 10);
    EXPECT_EQ(doc["info"]["txlimitreason"]["value"], 0);
}

// Output that could not be written is no success, for the commands that
// read the driver too (the commands without a driver: output_failure_test).
TEST_F(WlcctlSim, CommandsWhoseOutputCannotBeWrittenExit74) {
    // One way for stdout to fail, with the errno whose text must appear in the tool's message. The
    // path is used by the File kind; the other two rows leave it empty.
    struct Sink {
        const char *name;
        StdoutTo to;
        const char *path;
        int error;
    };
    // Writes to /dev/full fail with ENOSPC, a closed descriptor gives EBADF, and a pipe without a
    // reader gives EPIPE. The last row also shows that the tool outlives SIGPIPE, since a process
    // killed by it could not exit with 74.
    const Sink sinks[] = {{"dev_full", StdoutTo::File, "/dev/full", ENOSPC},
                          {"closed", StdoutTo::Closed, "", EBADF},
                          {"reader_gone", StdoutTo::ReaderGone, "", EPIPE}};
    // The watch, which would run until a signal, ends at the first change
    // it cannot write.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"status"}, std::vector<std::string>{"--json", "status"},
          std::vector<std::string>{"alignment", "--watch", "0.02"}}) {
        // Each of the three commands meets each sink, nine runs in all. The trace names the first
        // argument and the sink, because the table has no test names of its own.
        for (const Sink &sink : sinks) {
            SCOPED_TRACE(args.front() + " to " + sink.name);
            RunOptions options;
            options.stdoutTo = sink.to;
            options.stdoutPath = sink.path;
            const ToolResult result = run(args, options);
            EXPECT_EQ(result.exitCode, 74);
            EXPECT_EQ(result.err,
                      std::string("wlcctl: cannot write the output: ") + std::strerror(sink.error) + "\n");
        }
    }
}

// Makes several reads fail in different ways at once, to show that one failure does not stop the
// others from being read and printed.
TEST_F(WlcctlSim, StatusShowsEachFailedReadWithItsStatus) {
    command("fault missing serial_number");
    command("setraw ptmc_id");
    command("set alignment -1");
    command("fault missing fan_level");
    // Both fan_level attributes have to go: with the one in the battery directory still there, the
    // tool would show its value instead of an error.
    command("fault missing battery/fan_level");
    command("fault missing maxpower");
    ToolResult result = run({"status"});
    // The reads below fail with codes 5, 6 and 13, yet the process has a single exit code, and it
    // is the one of the presence read.
    EXPECT_EQ(result.exitCode, 5);  // no charger present
    EXPECT_EQ(result.out,
              "present:       no: WLC_ERR_IO (5)\n"
              "manufacturer:  error: WLC_ERR_IO (5)\n"
              "alignment:     none: WLC_ERR_NOT_FOUND (6)\n"
              "fan level:     error: WLC_ERR_NOT_FOUND (6)\n"
              "qispec:        13\n"
              "compatibility: 1\n"
              "maxpower:      error: WLC_ERR_NOT_SUPPORTED (13)\n"
              "negopower:     10\n"
              "txlimitreason: 0\n");

    // The expected exit code has to be passed, because runJson() checks for 0 by default. The
    // document must still parse although the command failed.
    json doc = runJson({"status"}, 5);
    // A failed presence read keeps the "present" key as false but drops type and serial. A failed
    // plain value, as in the next check, has its status and no "value" key.
    EXPECT_EQ(doc["presence"], json::parse(R"({"status":5,"status_name":"WLC_ERR_IO","present":false})"));
    EXPECT_EQ(doc["manufacturer"], json::parse(R"({"status":5,"status_name":"WLC_ERR_IO"})"));
    EXPECT_EQ(doc["alignment"]["status_name"], "WLC_ERR_NOT_FOUND");
    EXPECT_EQ(doc["fan_level"]["status"], 6);
    EXPECT_EQ(doc["info"]["maxpower"], json::parse(R"({"status":13,"status_name":"WLC_ERR_NOT_SUPPORTED"})"));
}

TEST_F(WlcctlSim, FanLevelComesFromTheBatteryDirWhenTheDeviceHasNone) {
    command("fault missing fan_level");
    // The default level is 2, so a 4 in the output can come only from the battery directory.
    command("set battery/fan_level 4");
    ToolResult result = run({"status"});
    EXPECT_NE(result.out.find("fan level:     4\n"), std::string::npos) << result.out;
}

TEST_F(WlcctlSim, InfoShowsAllOrOneValue) {
    ToolResult all = run({"info"});
    EXPECT_EQ(all.exitCode, 0);
    // The info text must equal the status text from its first "qispec" to the end, so both
    // commands are held to the same lines and order.
    EXPECT_EQ(all.out, std::string(kDefaultStatus).substr(std::string(kDefaultStatus).find("qispec")));

    // An argument of info and its result. A value is chosen by name or by an index from 0 in
    // decimal or hex, so "0x0" is qispec and "4" is txlimitreason. Index 5 is past the five names
    // and ends with status 13, not with the usage code 64.
    struct Case {
        const char *which;
        int exitCode;
        const char *out;
        const char *err;
    } cases[] = {
        {"maxpower", 0, "maxpower:      15\n", ""},
        {"4", 0, "txlimitreason: 0\n", ""},
        {"0x0", 0, "qispec:        13\n", ""},
        {"5", 13, "", "wlcctl: cannot read index 5: WLC_ERR_NOT_SUPPORTED (13)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.which);
        ToolResult result = run({"info", c.which});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(runJson({"info", "negopower"}),
              json::parse(R"({"status":0,"status_name":"WLC_OK","name":"negopower","index":3,)"
                          R"("value":10})"));
    // An index without a name still gets a "name" key, made from the number, and the "value" key
    // is left out because nothing was read.
    EXPECT_EQ(runJson({"info", "7"}, 13), json::parse(R"({"status":13,"status_name":"WLC_ERR_NOT_SUPPORTED",)"
                                                      R"("name":"index 7","index":7})"));

    // Text that is no number makes this one read fail with 3. The command exits with that code,
    // while qispec, checked at the end, still has its value.
    command("set negopower abc");
    ToolResult failed = run({"info"});
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_NE(failed.out.find("negopower:     error: WLC_ERR_INVALID (3)\n"), std::string::npos);
    json doc = runJson({"info"}, 3);
    EXPECT_EQ(doc["negopower"]["status"], 3);
    EXPECT_EQ(doc["qispec"]["value"], 13);
}

// ------------------------------------------------------------------ alignment

TEST_F(WlcctlSim, AlignmentShowsStateAndPercentageOrOffsets) {
    // One alignment text of the driver and what both output forms make of it. In text mode a
    // failing reading leaves stdout empty and explains itself on stderr; in JSON it still prints a
    // document, with the state "none".
    struct Case {
        const char *driverText;
        int exitCode;
        const char *out;
        const char *err;
        const char *state;
        // The value -1 stands for a part the reading does not have. "75" fills only the percentage
        // and "(12,-5)" only x and y, so these two never appear together in the table.
        int percentage, x, y;
    } cases[] = {
        {"OK", 0, "ok\n", "", "ok", -1, -1, -1},
        {"75", 0, "ok 75%\n", "", "ok", 75, -1, -1},
        {"(12,-5)", 0, "ok x=12 y=-5\n", "", "ok", -1, 12, -5},
        {"M2C", 0, "m2c\n", "", "m2c", -1, -1, -1},
        {"...", 0, "dots\n", "", "dots", -1, -1, -1},
        {"-1", 6, "", "wlcctl: cannot read alignment: WLC_ERR_NOT_FOUND (6)\n", "none", -1, -1, -1},
        {"(12;5)", 3, "", "wlcctl: cannot read alignment: WLC_ERR_INVALID (3)\n", "none", -1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driverText);
        // Each case overwrites the text of the one before, so no reset is needed between them. The
        // text run and the JSON run below read the same value.
        command(std::string("set alignment ") + c.driverText);
        ToolResult result = run({"alignment"});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        json doc = runJson({"alignment"}, c.exitCode);
        // The status in the document and the exit code of the process must be the same number, for
        // failures too: 6 for "-1" and 3 for "(12;5)".
        EXPECT_EQ(doc["status"], c.exitCode);
        EXPECT_EQ(doc["state"], c.state);
        EXPECT_EQ(doc["percentage"], c.percentage);
        EXPECT_EQ(doc["x"], c.x);
        EXPECT_EQ(doc["y"], c.y);
    }
}

// Local time of day with milliseconds and the UTC offset, ISO 8601:
// "2026-12-31T09:03:25.123+00:00" (9 a digit, + a sign, others as they are).
bool isWatchTime(const std::string &text) {
    const std::string shape = "9999-99-99T99:99:99.999+99:99";
    // Equal length comes first because the loop indexes both strings with the same i. It also
    // rejects a time with anything after its offset.
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        // A 9 in the shape takes a digit and the + takes either sign, while the hyphens of the
        // date must match exactly. Only the form is tested: a month of 13 would pass.
        const bool ok = shape[i] == '9'   ? text[i] >= '0' && text[i] <= '9'
                        : shape[i] == '+' ? text[i] == '+' || text[i] == '-'
                                          : text[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

// A watched reading's line is "<time> <reading>": the reading, with the
// time in @p time.
std::string watchedReading(const std::string &line, std::string *time) {
    // The time has no blank in it, so the first blank ends it. From "<time> ok x=3 y=4" the
    // reading "ok x=3 y=4" keeps its own blank.
    const size_t blank = line.find(' ');
    *time = line.substr(0, blank);
    // A line without a blank is taken whole as the time and gives an empty reading. The check is
    // an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(isWatchTime(*time)) << line;
    return blank == std::string::npos ? "" : line.substr(blank + 1);
}

TEST_F(WlcctlSim, AlignmentWatchPrintsOnlyChangesWithTheirTime) {
    // The watch has to stay alive while the driver changes, so it is started as a ToolProcess and
    // not through run(). That also means -qq must be given here by hand.
    ToolProcess watch(withDirs({"-qq", "alignment", "--watch", "0.02", "--count", "4"}));
    std::string line;
    std::vector<std::string> times(4);
    // The first line has to be read before the first change. Otherwise the tool might take its
    // first reading after the change, and the plain "ok" would not be printed.
    ASSERT_TRUE(watch.readLine(&line, 10000));
    EXPECT_EQ(watchedReading(line, &times[0]), "ok");
    command("set alignment 75");
    ASSERT_TRUE(watch.readLine(&line, 10000));
    EXPECT_EQ(watchedReading(line, &times[1]), "ok 75%");
    // Same text again: no new line. Then a pair, then a failing reading.
    command("set alignment 75");
    command("set alignment (3,4)");
    ASSERT_TRUE(watch.readLine(&line, 10000));
    EXPECT_EQ(watchedReading(line, &times[2]), "ok x=3 y=4");
    command("set alignment -1");
    ASSERT_TRUE(watch.readLine(&line, 10000));
    // A failing reading is a change like the others: it takes a line on stdout with its status,
    // counts towards the four, and does not make the watch fail.
    EXPECT_EQ(watchedReading(line, &times[3]), "none: WLC_ERR_NOT_FOUND (6)");
    ToolResult rest = watch.wait(10000);
    EXPECT_EQ(rest.exitCode, 0);
    // Nothing may be left after the fourth line. A line for the repeated 75 would have shown up as
    // the third and failed the comparison there.
    EXPECT_EQ(rest.out, "");
    // The same offset throughout, so the texts sort as the times do.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST_F(WlcctlSim, AlignmentWatchJsonLinesCarryElapsedTime) {
    ToolProcess watch(withDirs({"-qq", "-J", "alignment", "--watch", "0.02", "--count", "2"}));
    std::string first;
    std::string second;
    // Reading the first line before changing the driver makes sure that the first document holds
    // "ok" and the second the change.
    ASSERT_TRUE(watch.readLine(&first, 10000));
    command("set alignment M2C");
    ASSERT_TRUE(watch.readLine(&second, 10000));
    EXPECT_EQ(watch.wait(10000).exitCode, 0);
    json a = json::parse(first);
    json b = json::parse(second);
    EXPECT_EQ(a["state"], "ok");
    EXPECT_EQ(b["state"], "m2c");
    EXPECT_EQ(b["state_code"], 1);
    EXPECT_GE(a["elapsed_ms"].get<long long>(), 0);
    // Equal values are allowed, since two changes can fall into the same millisecond.
    EXPECT_GE(b["elapsed_ms"].get<long long>(), a["elapsed_ms"].get<long long>());
    EXPECT_TRUE(isWatchTime(a["time"].get<std::string>())) << first;
    // Comparing the texts compares the times, because the fields have fixed widths and go from
    // year down to millisecond; this holds while the UTC offset is the same in both.
    EXPECT_LE(a["time"].get<std::string>(), b["time"].get<std::string>());
}

TEST_F(WlcctlSim, AlignmentWatchStopsCleanlyOnSigintAndSigterm) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Without --count the watch has no end of its own, so the signal is what ends it.
        ToolProcess watch(withDirs({"-qq", "alignment", "--watch", "0.05"}));
        std::string line;
        std::string time;
        // Waiting for a line shows that the watch is already running when the signal is sent. A
        // signal sent during start-up would test something else.
        ASSERT_TRUE(watch.readLine(&line, 10000));
        EXPECT_EQ(watchedReading(line, &time), "ok");
        watch.sendSignal(signal);
        ToolResult rest = watch.wait(10000);
        // A signal is the normal way to end a watch, so the exit code is 0 and not a status for a
        // killed process.
        EXPECT_EQ(rest.exitCode, 0);
        EXPECT_EQ(rest.err, "");
    }
}

// ------------------------------------------------------------------- controls

TEST_F(WlcctlSim, FeatureSetThenGet) {
    ToolResult set = run({"feature", "set", "0x10", "1"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "feature 0x10 set to 0x1\n");
    // The driver gets id and value in hex without the 0x prefix, joined by a colon: 0x10 and 1
    // become "10:1".
    EXPECT_EQ(sim_.read("features"), "10:1\n");
    // Arguments may be decimal or hex, and JSON gives both back in decimal: 0xabc is 2748. The id
    // 32 set here is read again below as 0x20.
    EXPECT_EQ(runJson({"feature", "set", "32", "0xabc"}),
              json::parse(R"({"status":0,"status_name":"WLC_OK","feature":32,"value":2748})"));

    ToolResult get = run({"feature", "get", "16"});
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(get.out, "feature 0x10: 0x1\n");
    // A feature that was not set before reads as 0 with success, not as an error.
    EXPECT_EQ(run({"feature", "get", "0x11"}).out, "feature 0x11: 0x0\n");
    EXPECT_EQ(runJson({"feature", "get", "0x20"}),
              json::parse(R"({"status":0,"status_name":"WLC_OK","feature":32,"value":2748})"));
}

TEST_F(WlcctlSim, FeatureFailures) {
    // Setting a feature needs the charger to be present: with its serial number gone the command
    // fails, although the features attribute is still there.
    command("fault missing serial_number");
    ToolResult absent = run({"feature", "set", "0x10", "1"});
    EXPECT_EQ(absent.exitCode, 5);
    EXPECT_EQ(absent.err,
              "wlcctl: cannot set feature 0x10: WLC_ERR_IO (5)\n"
              "wlcctl: reason: No such file or directory\n");
    // The empty attribute shows that the refusal came before the write.
    EXPECT_EQ(sim_.read("features"), "");

    // This adds to the first fault, which is still active. Reading fails with 6 for the missing
    // attribute, not with the 5 that setting gave.
    command("fault missing features");
    ToolResult get = run({"feature", "get", "0x10"});
    EXPECT_EQ(get.exitCode, 6);
    EXPECT_EQ(get.out, "");
    EXPECT_EQ(get.err, "wlcctl: cannot read feature 0x10: WLC_ERR_NOT_FOUND (6)\n");
    EXPECT_EQ(runJson({"feature", "get", "0x10"}, 6),
              json::parse(R"({"status":6,"status_name":"WLC_ERR_NOT_FOUND","feature":16})"));
}

// The driver unbound in the middle of a request: one line says so, and a
// driver that was never there is not taken for one that went away.
TEST_F(WlcctlSim, DriverGoneDuringARequestIsNamed) {
    // The answer is held back for 2000 ms while the tool waits at most 300 ms, so it is sure to be
    // polling rxdone when the next command makes the driver vanish.
    command("delay rxdone 2000");
    command("unbind on-poll rxdone");
    ToolResult gone = run({"-q", "prop", "5", "01", "--timeout", "300"});
    EXPECT_EQ(gone.exitCode, 5);
    EXPECT_EQ(gone.err, "wlcctl: prop request failed: the driver went away (WLC_ERR_IO (5))\n");
    // The driver is still unbound from the run above. The tool must report a plain failure here,
    // because the driver was absent from the start.
    ToolResult json = run({"-q", "-J", "qiid", "1"});
    EXPECT_EQ(json.err,
              "wlcctl: cannot set qi id 1: WLC_ERR_IO (5)\n"
              "wlcctl: reason: Permission denied\n")
        << "gone before the command started: nothing went away during it";

    // The driver must be back before the next run, so that it can go away at the moment qiid is
    // opened and not earlier.
    command("bind");
    command("unbind on-open qiid");
    ToolResult during = run({"-J", "qiid", "1"});
    EXPECT_EQ(during.exitCode, 5);
    // The local variable named json does not get in the way: a name before :: is looked up among
    // types and namespaces only, so this is still the library's parse.
    EXPECT_EQ(json::parse(during.out)["driver_gone"], true);
}

TEST_F(WlcctlSim, QiIdIsWrittenAsDecimal) {
    ToolResult result = run({"qiid", "0x1234"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "qi id set to 4660\n");
    // The attribute holds the bare decimal digits with no line end: 0x1234 is 4660.
    EXPECT_EQ(sim_.read("qiid"), "4660");
    EXPECT_EQ(runJson({"qiid", "65535"}), json::parse(R"({"status":0,"status_name":"WLC_OK","qiid":65535})"));
    EXPECT_EQ(sim_.read("qiid"), "65535");

    command("fault missing qiid");
    ToolResult failed = run({"qiid", "1"});
    EXPECT_EQ(failed.exitCode, 5);
    EXPECT_EQ(failed.err,
              "wlcctl: cannot set qi id 1: WLC_ERR_IO (5)\n"
              "wlcctl: reason: Permission denied\n");
}

TEST_F(WlcctlSim, FwUpdateShortAndLongForms) {
    ToolResult shortForm = run({"fwupdate", "1", "2", "3", "4", "5", "6", "100", "-2"});
    EXPECT_EQ(shortForm.exitCode, 0) << shortForm.err;
    EXPECT_EQ(shortForm.out, "firmware update data sent (short form): 1 2 3 4 5 6 100 -2\n");
    // The driver receives the six bytes and two words as decimal numbers separated by blanks, with
    // the sign kept and no line end.
    EXPECT_EQ(sim_.read("fwupdate_data"), "1 2 3 4 5 6 100 -2");

    json doc = runJson(
        {"fwupdate", "--long", "255", "2", "3", "4", "5", "6", "100", "-2", "7", "8", "9", "0xffffffff"});
    // Words are signed 32-bit numbers, so 0xffffffff is accepted as input and comes back as -1,
    // both in the document and in the attribute.
    EXPECT_EQ(doc, json::parse(R"({"status":0,"status_name":"WLC_OK","form":"long",)"
                               R"("bytes":[255,2,3,4,5,6],"words":[100,-2,7,8,9,-1]})"));
    EXPECT_EQ(sim_.read("fwupdate_data"), "255 2 3 4 5 6 100 -2 7 8 9 -1");

    command("fault missing fwupdate_data");
    ToolResult failed = run({"fwupdate", "1", "2", "3", "4", "5", "6", "7", "8"});
    EXPECT_EQ(failed.exitCode, 5);
    EXPECT_EQ(failed.err,
              "wlcctl: cannot upload firmware update data: WLC_ERR_IO (5)\n"
              "wlcctl: reason: Permission denied\n");
}

// ------------------------------------------------------------------- requests

TEST_F(WlcctlSim, PropRequestPrintsTheAnswerAndItsTlvItems) {
    command("reply 5 0102aabb0501cc");
    // The mark is taken before the run so that the trace search below sees only what this command
    // sent.
    size_t mark = sim_.traceMark();
    ToolResult result = run({"prop", "5", "0102", "--tlv"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "0102aabb0501cc\n"
              "  tag 0x01 len 2: aabb\n"
              "  tag 0x05 len 1: cc\n");
    EXPECT_EQ(result.err, "");
    // The payload went out in a frame: type 5, sequence 1, CRC 0x9c.
    std::vector<wlcsim::TraceEvent> tx = sim_.traceEvents("tx", "", mark);
    // This has to be an ASSERT: the lines below index the first event and must not run on an empty
    // list.
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].mode, "framed");
    // The first byte 0x25 has the sequence 1 in its upper three bits and the type 5 in its lower
    // five. Then come the length 02, the payload byte 01 02 cut to its counted two bytes, and the
    // CRC.
    EXPECT_EQ(tx[0].hex, "250201029c");

    json doc = runJson({"prop", "5", "01:02", "--tlv", "--timeout", "2000"});
    EXPECT_EQ(doc["status"], 0);
    EXPECT_EQ(doc["status_name"], "WLC_OK");
    EXPECT_EQ(doc["type"], 5);
    EXPECT_EQ(doc["length"], 7);
    EXPECT_EQ(doc["response"], "0102aabb0501cc");
    EXPECT_EQ(doc["tlv"]["status"], 0);
    // Offsets count from the start of the answer. The first item takes tag, length and two value
    // bytes, so the second starts at 4; its three bytes complete the length of 7.
    EXPECT_EQ(doc["tlv"]["items"], json::parse(R"([{"offset":0,"tag":1,"length":2,"value":"aabb"},)"
                                               R"({"offset":4,"tag":5,"length":1,"value":"cc"}])"));
}

TEST_F(WlcctlSim, PropEchoOfEmptyAndFullPayloads) {
    ToolResult empty = run({"prop", "0", ""});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    // An empty answer is still a success and prints its line end alone.
    EXPECT_EQ(empty.out, "\n");
    const std::string full(250, 'e');  // 125 bytes, the largest payload
    ToolResult largest = run({"prop", "30", full});
    EXPECT_EQ(largest.exitCode, 0) << largest.err;
    EXPECT_EQ(largest.out, full + "\n");
    // The pad's echo of a type-31 request is an error frame: its first byte
    // is the pad's code, passed through as the exit code.
    ToolResult errorFrame = run({"prop", "31", "42"});
    EXPECT_EQ(errorFrame.exitCode, 0x42);
    EXPECT_EQ(errorFrame.err, "wlcctl: prop request failed: code 66\n");
}

TEST_F(WlcctlSim, PropAnswerWithACutTlvItemExits11) {
    // The item announces four value bytes but only aa follows, so it cannot be complete.
    command("reply 5 0504aa");
    ToolResult result = run({"prop", "5", "01", "--tlv"});
    // The request itself succeeded and its answer is printed. The exit code 11 comes from taking
    // that answer apart, so scripts can notice a broken item.
    EXPECT_EQ(result.exitCode, 11);
    EXPECT_EQ(result.out, "0504aa\n  tag 0x05 len 4: cut short at offset 0\n");
    EXPECT_EQ(result.err,
              "wlcctl: TLV item 0x05 at offset 0 runs past the end of the payload: "
              "WLC_ERR_TLV_LENGTH (11)\n");
}

// A simulator fault, the request run under it and the outcome. The last field is the end of the
// error message; an error frame has no status name there, just the code the pad sent.
struct RequestFault {
    const char *fault;
    const char *command;  // "prop" or "bidi"
    int exitCode;
    const char *statusText;
};

TEST_F(WlcctlSim, RequestFaultsGiveTheLibraryStatus) {
    const RequestFault cases[] = {
        {"fault bad_crc", "prop", 2, "WLC_ERR_CRC (2)"},
        {"fault bad_crc", "bidi", 2, "WLC_ERR_CRC (2)"},
        {"fault wrong_seq", "prop", 10, "WLC_ERR_SEQUENCE (10)"},
        {"fault wrong_seq", "bidi", 10, "WLC_ERR_SEQUENCE (10)"},
        {"fault error_frame 66", "prop", 66, "code 66"},
        {"fault refuse txlen EBUSY", "prop", 12, "WLC_ERR_BUSY (12)"},
        {"fault refuse txlen EOPNOTSUPP", "bidi", 13, "WLC_ERR_NOT_SUPPORTED (13)"},
        {"fault wpc_not_ready", "prop", 5, "WLC_ERR_IO (5)"},
        {"fault rxlen_nodigits", "prop", 3, "WLC_ERR_INVALID (3)"},
        {"fault rxdone_never", "prop", 9, "WLC_ERR_TIMEOUT (9)"},
    };
    for (const RequestFault &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + c.fault);
        // Faults stay active until removed, so without this each case would run under the faults
        // of all cases before it.
        command("reset");
        command(c.fault);
        std::vector<std::string> args = {c.command, "3", "a1b2"};
        // A short limit keeps the case in which rxdone never comes from waiting for the default
        // time. The option is given to prop alone.
        if (std::string(c.command) == "prop") args = {"prop", "3", "a1b2", "--timeout", "200"};
        ToolResult result = run(args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  std::string("wlcctl: ") + c.command + " request failed: " + c.statusText + "\n");
        args.insert(args.begin(), "-J");
        json doc = runJson(args, c.exitCode);
        EXPECT_EQ(doc["status"], c.exitCode);
        EXPECT_EQ(doc["type"], 3);
        // A failed request must leave the key out, so that a reader cannot mistake an empty string
        // for an answer.
        EXPECT_FALSE(doc.contains("response"));
    }
}

TEST_F(WlcctlSim, TimedOutRequestResetsTheChannel) {
    command("fault rxdone_never");
    ToolResult result = run({"prop", "3", "01", "--timeout", "100"});
    EXPECT_EQ(result.exitCode, 9);
    // The counter can be compared with an absolute 1 because the simulator is new for this test
    // and only one request has run.
    EXPECT_EQ(sim_.state()["counters"]["ccresets"], 1);
    // The next request goes through once the fault is gone.
    command("clear");
    ToolResult next = run({"prop", "3", "01"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.out, "01\n");
}

TEST_F(WlcctlSim, BidiRequestEchoes) {
    ToolResult result = run({"bidi", "3", "a1b2"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a1b2\n");
    // bidi makes no readiness check.
    command("fault wpc_not_ready");
    json doc = runJson({"bidi", "4", "0101ff", "--tlv"});
    EXPECT_EQ(doc["response"], "0101ff");
    // The answer 01 01 ff is one item with tag 1, length 1 and value ff.
    EXPECT_EQ(doc["tlv"]["items"][0]["value"], "ff");
}

// ---------------------------------------------------------------- authentication

TEST_F(WlcctlSim, AuthStartReportsTheDriversAnswer) {
    ToolResult started = run({"auth", "start"});
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_EQ(started.out, "authentication started\n");
    EXPECT_EQ(runJson({"auth", "start"}),
              json::parse(R"({"status":0,"status_name":"WLC_OK","started":true})"));

    command("fault authstart_busy");
    ToolResult busy = run({"auth", "start"});
    EXPECT_EQ(busy.exitCode, 12);
    EXPECT_EQ(busy.err, "wlcctl: authentication start refused: WLC_ERR_BUSY (12)\n");
    // A refusal has no "started" key at all; false is kept for the case below in which there is
    // nothing to start.
    EXPECT_EQ(runJson({"auth", "start"}, 12), json::parse(R"({"status":12,"status_name":"WLC_ERR_BUSY"})"));
}

// The library succeeds without authstart (nothing to start); the tool says
// that nothing was started.
TEST_F(WlcctlSim, AuthStartWithoutAuthstartWarnsAndSucceeds) {
    command("fault missing authstart");
    ToolResult result = run({"auth", "start"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "wlcctl: warning: the driver has no authstart attribute; nothing was started\n");
    EXPECT_EQ(runJson({"auth", "start"}),
              json::parse(R"({"status":0,"status_name":"WLC_OK","started":false})"));
    // No mark is passed, so this covers both runs above: neither of them wrote to authstart.
    EXPECT_TRUE(sim_.traceEvents("write", "authstart").empty());
}

TEST_F(WlcctlSim, AuthSendCarriesTheRawMessageAndAnswer) {
    // Two answers are queued, and each request takes the next one: 0a0b for the first run, 0c for
    // the second.
    command("auth_reply 0a0b 0c");
    size_t mark = sim_.traceMark();
    ToolResult result = run({"auth", "send", "25", "0102"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0a0b\n");
    std::vector<wlcsim::TraceEvent> tx = sim_.traceEvents("tx", "", mark);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].mode, "auth");
    // The message goes out as given, without the header byte, length and CRC that prop puts around
    // its payload.
    EXPECT_EQ(tx[0].hex, "0102");

    // The second scripted answer, one byte, is no complete TLV item.
    json doc = runJson({"auth", "send", "0x1b", "ff", "--timeout", "1000", "--tlv"}, 11);
    // The request and the item list have separate statuses. This one is 0 because the answer
    // arrived, while the exit code and the "tlv" object report the cut item.
    EXPECT_EQ(doc["status"], 0);
    EXPECT_EQ(doc["type"], 27);
    EXPECT_EQ(doc["response"], "0c");
    EXPECT_EQ(doc["tlv"]["status_name"], "WLC_ERR_TLV_LENGTH");

    command("fault missing authtype");
    ToolResult failed = run({"auth", "send", "26", "01"});
    EXPECT_EQ(failed.exitCode, 6);
    EXPECT_EQ(failed.err, "wlcctl: auth request failed: WLC_ERR_NOT_FOUND (6)\n");
}

// ------------------------------------------------------------ global options

TEST_F(WlcctlSim, LogLevelOptionsReachTheLibrary) {
    // These runs call runTool() directly, because run() adds -qq and would silence the very lines
    // looked for here.
    const std::string using_ =
        "D/wlcproto: Using DEV " + sim_.deviceDir() + ", PSP " + sim_.powerSupplyDir() + "\n";
    ToolResult verbose = runTool(withDirs({"-v", "alignment"}));
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_NE(verbose.err.find(using_), std::string::npos) << verbose.err;

    // The fault stays on for the next three runs. Each request times out and so makes the library
    // log at both info and error level.
    command("fault rxdone_never");
    ToolResult normal = runTool(withDirs({"prop", "3", "01", "--timeout", "50"}));
    EXPECT_EQ(normal.exitCode, 9);
    // Without an option, info lines appear and debug lines do not; the run with -q below loses the
    // info line but keeps the error.
    EXPECT_NE(normal.err.find("I/wlcproto: Run ccreset done\n"), std::string::npos);
    EXPECT_EQ(normal.err.find("D/wlcproto:"), std::string::npos);

    ToolResult quiet = runTool(withDirs({"-q", "prop", "3", "01", "--timeout", "50"}));
    EXPECT_EQ(quiet.err.find("I/wlcproto:"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find("E/wlcproto: Error waiting for rx packet: 9\n"), std::string::npos);

    ToolResult silent = runTool(withDirs({"--log-level", "silent", "prop", "3", "01", "--timeout", "50"}));
    // With the library silent, the tool's own message is all that is left on stderr.
    EXPECT_EQ(silent.err, "wlcctl: prop request failed: WLC_ERR_TIMEOUT (9)\n");
}

TEST_F(WlcctlSim, DirectoryOptionsOverrideTheEnvironment) {
    // The variables are set in the test process and reach the tool by inheritance. They name
    // directories that do not exist, so the run succeeds only if the options win.
    setenv("VENDOR_VELTRA_WLC_DEV_DIR", "/nonexistent/device", 1);
    setenv("VENDOR_VELTRA_WLC_PSP_DIR", "/nonexistent", 1);
    ToolResult result = run({"status"});
    // Removed before the checks, so that they cannot leak into a later test of the same process
    // whatever the result.
    unsetenv("VENDOR_VELTRA_WLC_DEV_DIR");
    unsetenv("VENDOR_VELTRA_WLC_PSP_DIR");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, kDefaultStatus);
}

TEST_F(WlcctlSim, BadInputSendsNothing) {
    size_t mark = sim_.traceMark();
    // An odd digit count, types just outside their ranges, an id above 65535 and a missing value:
    // all must end with 64 while parsing the arguments.
    EXPECT_EQ(run({"prop", "5", "abc"}).exitCode, 64);
    EXPECT_EQ(run({"bidi", "32", "01"}).exitCode, 64);
    EXPECT_EQ(run({"auth", "send", "24", "01"}).exitCode, 64);
    EXPECT_EQ(run({"qiid", "70000"}).exitCode, 64);
    EXPECT_EQ(run({"feature", "set", "1"}).exitCode, 64);
    EXPECT_TRUE(sim_.traceEvents("open", "", mark).empty()) << "an attribute was opened";
    // No attribute was even opened, and the driver's own count confirms that no request went out.
    EXPECT_EQ(sim_.state()["counters"]["transmissions"], 0);
}

}  // namespace

int main(int argc, char **argv) { return wlctest::runSimulatorSuite(argc, argv); }
