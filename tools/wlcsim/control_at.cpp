// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Timed control commands: "at TIME COMMAND", "at cancel", and the scenario's
// script, which starts when the simulator starts serving and again at every
// reset.
#include "simulator.h"

namespace wlcsim {

namespace {

const char *kAtUsage = "usage: at TIME COMMAND | at cancel";

bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

void Simulator::startEvents() {
    {
        std::lock_guard<std::mutex> g(lock_);
        eventsStarted_ = true;
        startScriptLocked();
        driver_.startTimers();
    }
    scheduler_.start();
}

void Simulator::startScriptLocked() {
    for (const std::string &line : settings_.script)
        runCommandLocked(line);
}

std::string Simulator::checkCommandLocked(const std::string &command) const {
    // The command is tried on a scratch simulator that prints nothing,
    // traces nothing and never starts its events.
    Simulator scratch([](void *) {}, [](void *) {});
    scratch.quiet_ = true;
    scratch.applySettingsLocked(Settings());
    return scratch.runCommandLocked(command);
}

std::string Simulator::runAtLocked(const std::string &line) {
    // line is "at TIME COMMAND" with the blanks trimmed at its end.
    const size_t timeStart = line.find_first_not_of(" \t", 2);
    if (timeStart == std::string::npos) return kAtUsage;
    const size_t timeEnd = line.find_first_of(" \t", timeStart);
    const std::string time = line.substr(timeStart, timeEnd - timeStart);
    const size_t commandStart =
        timeEnd == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", timeEnd);
    std::string command = commandStart == std::string::npos ? "" : line.substr(commandStart);
    if (time == "cancel") {
        if (!command.empty()) return kAtUsage;
        timed_.cancel();
        return "";
    }
    int ms = 0;
    if (!parseTime(time, &ms)) return "bad time '" + time + "' (like 500ms, 2s or 1.5s, at most 3600s)";
    if (command.empty()) return kAtUsage;
    // Checked now, so that a mistake is reported to whoever wrote it. The
    // word "fault" may be left out of a fault command ("at 2s missing txdone").
    std::string err = checkCommandLocked(command);
    if (startsWith(err, "unknown command '")) {
        std::string asFault = checkCommandLocked("fault " + command);
        if (!startsWith(asFault, "unknown fault '")) {
            err = asFault;
            command = "fault " + command;
        }
    }
    if (!err.empty()) return err;
    timed_.add(ms, command);
    return "";
}

std::string Simulator::checkScriptLocked() const {
    for (const std::string &line : settings_.script) {
        std::string err = checkCommandLocked(line);
        // A reset starts the script again, so a script that resets would
        // repeat for ever (at 0ms: without a pause).
        if (err.empty() && scriptedCommandIsReset(line))
            err = "a script cannot reset the simulator (the reset would start the script again)";
        if (!err.empty()) return "\"script\": \"" + line + "\": " + err;
    }
    return "";
}

bool Simulator::scriptedCommandIsReset(const std::string &line) {
    // line is "at TIME COMMAND"; the command's first word decides.
    const size_t time = line.find_first_not_of(" \t", 2);
    const size_t gap = time == std::string::npos ? time : line.find_first_of(" \t", time);
    const size_t command = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
    if (command == std::string::npos) return false;
    const size_t end = line.find_first_of(" \t", command);
    return line.compare(command, end == std::string::npos ? std::string::npos : end - command, "reset") == 0;
}

}  // namespace wlcsim
