// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// session: many commands in one process, one per line of a file or stdin.
// A shell loop of wlcctl calls starts every request in a new process, whose
// library knows nothing of the previous answer: the pad's 250 ms gap is
// lost and every request carries sequence number 1. Here the library stays
// set up from line to line, so both hold.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "command_line/command_words.h"
#include "commands.h"
#include "context/command_error.h"
#include "context/context.h"
#include "memory_limit.h"
#include "output/output.h"

namespace wlcctl {
namespace {

struct SessionLine {
    size_t number;  // 1-based, for messages
    std::unique_ptr<ParsedCommand> command;
};

std::string readText(int fd, const std::string &name) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw CommandError(kExitNoInput, "cannot read " + name + ": " + std::strerror(errno));
        if (n == 0) return text;
        try {
            text.append(chunk, static_cast<size_t>(n));
        } catch (const std::bad_alloc &) {
            text = std::string();
            throw CommandError(wlcmemory::kExitOutOfMemory, wlcmemory::tooLargeMessage(name));
        }
    }
}

std::string readSessionText(const Context &context, const std::string &file) {
    if (file.empty() || file == "-") {
        context.takeStdin("session -");
        return readText(STDIN_FILENO, "stdin");
    }
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CommandError(kExitNoInput, "cannot read " + file + ": " + std::strerror(errno));
    try {
        std::string text = readText(fd, file);
        close(fd);
        return text;
    } catch (...) {
        close(fd);
        throw;
    }
}

// The device and how long to wait for it are the session's: one lock, one
// set-up of the library.
void checkSameDevice(const GlobalOptions &session, const GlobalOptions &line) {
    const struct {
        const char *option;
        const std::string &sessionValue;
        const std::string &lineValue;
    } fixed[] = {
        {"--dev-dir", session.devDir, line.devDir},
        {"--psp-dir", session.pspDir, line.pspDir},
        {"--batt-dir", session.battDir, line.battDir},
        {"--wait-lock", session.waitLock, line.waitLock},
    };
    for (const auto &option : fixed) {
        if (option.sessionValue != option.lineValue) {
            throw UsageError(std::string(option.option) +
                             " cannot change inside a session; give it before \"session\"");
        }
    }
}

// Parses every line before any runs, so a typo on line 9 does not leave the
// first eight done.
std::vector<SessionLine> parseSession(const Context &context, const std::string &text,
                                      const std::string &name) {
    std::vector<SessionLine> lines;
    size_t start = 0;
    for (size_t number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        try {
            std::vector<std::string> words = splitCommandWords(line);
            if (!words.empty() && words.front() == "wlcctl") words.erase(words.begin());
            if (words.empty()) continue;
            std::unique_ptr<ParsedCommand> command = parseCommandLine(context, words);
            if (command->isSession) throw UsageError("a session cannot start another session");
            checkSameDevice(context.options, command->context.options);
            lines.push_back({number, std::move(command)});
        } catch (const UsageError &e) {
            throw UsageError(name + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return lines;
}

}  // namespace

int runSession(const Context &context, const SessionArgs &args) {
    const std::string name = args.file.empty() || args.file == "-" ? "stdin" : args.file;
    const std::vector<SessionLine> lines = parseSession(context, readSessionText(context, args.file), name);
    int firstFailure = 0;
    size_t firstFailedLine = 0;
    size_t failures = 0;
    for (const SessionLine &line : lines) {
        const int code = runCommand(line.command->context);
        if (code == 0) continue;
        ++failures;
        if (firstFailure == 0) {
            firstFailure = code;
            firstFailedLine = line.number;
        }
        if (!args.keepGoing) {
            printError("session stopped at " + name + ":" + std::to_string(line.number) + " (exit " +
                       std::to_string(code) + ")");
            return code;
        }
    }
    if (failures > 0) {
        printError("session: " + std::to_string(failures) + " of " + std::to_string(lines.size()) +
                   " commands failed, the first at " + name + ":" + std::to_string(firstFailedLine) +
                   " (exit " + std::to_string(firstFailure) + ")");
    }
    return firstFailure;
}

}  // namespace wlcctl
