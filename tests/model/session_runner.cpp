// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "session_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "support/isolation.h"
#include "support/log_capture.h"
#include "trace_record.h"
#include "wire/hex.h"
#include "wlcproto.h"

namespace wlcmodel {
namespace {

std::string hex(const std::string &bytes) { return wire::encodeHex(bytes); }

std::string joined(const std::vector<std::string> &lines) {
    std::string out = "[";
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? ", \"" : "\"") + lines[i] + "\"";
    return out + "]";
}

std::vector<std::string> noticeLines(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.size() > 2 && l[1] == '/' && (l[0] == 'I' || l[0] == 'W' || l[0] == 'E' || l[0] == 'F'))
            out.push_back(l);
    return out;
}

bool isRequest(Call call) { return call == Call::Prop || call == Call::Bidi || call == Call::Auth; }

// Everything the real call gave, to compare with the prediction.
struct Outcome {
    int32_t status = 0;
    size_t responseLength = 0;
    std::string response;
    int32_t infoValue = 0;
};

Outcome callLibrary(const Op &op, const SessionModel &model) {
    Outcome out;
    uint8_t response[1100];
    std::fill(std::begin(response), std::end(response), 0xee);
    size_t length = static_cast<size_t>(op.capacity);
    const auto *data = reinterpret_cast<const uint8_t *>(op.payload.data());
    switch (op.call) {
    case Call::Prop:
        out.status = sendPropRequest(static_cast<uint8_t>(op.type), data, op.payload.size(), response,
                                     &length, op.timeoutMs);
        break;
    case Call::Bidi:
        out.status =
            sendBidiRequest(static_cast<uint8_t>(op.type), data, op.payload.size(), response, &length);
        break;
    case Call::Auth:
        out.status = sendWpcAuthRequest(op.type, data, op.payload.size(), response, &length, op.timeoutMs);
        break;
    case Call::Present: {
        uint8_t type = 0;
        uint32_t value = 0;
        out.status = isDevicePresent(&type, &value);
        if (out.status == WLC_OK && (type != 0x12 || value != 0x12345678u)) out.status = -100;
        break;
    }
    case Call::Info: out.status = getWlcInfo(static_cast<WlcInfoId>(op.arg), &out.infoValue); break;
    case Call::QiId: out.status = setQiId(static_cast<uint16_t>(op.arg)); break;
    case Call::Reinit:
        // The device directory the step moves to (the model moves with it
        // once the step is predicted).
        setenv("VENDOR_VELTRA_WLC_DEV_DIR", (model.pspDir() + (op.arg ? "/elsewhere" : "/device")).c_str(),
               1);
        out.status = initWlcProto();
        break;
    default: break;
    }
    out.responseLength = length;
    size_t shown = length <= sizeof response ? length : 0;
    out.response.assign(reinterpret_cast<char *>(response), shown);
    return out;
}

// What one step did, read from the simulator's trace.
struct Seen {
    std::vector<std::string> txdata;
    int txStarted = 0;
    int ccresets = 0;
    int flagPolls = 0;
    int flagWakes = 0;
    long long firstTxdataNs = 0;
    long long answerReadNs = 0;  // the first read of rxdata after the pad answered
};

Seen readTrace(const std::vector<capture::TraceRecord> &events) {
    using capture::TraceEventKind;
    Seen seen;
    bool answered = false;
    for (const capture::TraceRecord &e : events) {
        const bool flag = e.attr == "txdone" || e.attr == "rxdone";
        if (e.kind == TraceEventKind::Write && e.attr == "txdata") {
            seen.txdata.push_back(hex(e.bytes));
            if (!seen.firstTxdataNs) seen.firstTxdataNs = e.tsNs;
        } else if (e.kind == TraceEventKind::Transmit) {
            ++seen.txStarted;
        } else if (e.kind == TraceEventKind::ChannelReset) {
            ++seen.ccresets;
        } else if (e.kind == TraceEventKind::Poll && flag) {
            ++seen.flagPolls;
        } else if (e.kind == TraceEventKind::Wake && flag) {
            ++seen.flagWakes;
        } else if (e.kind == TraceEventKind::Pad && e.what == "answer") {
            answered = true;
        } else if (e.kind == TraceEventKind::Read && e.attr == "rxdata" && answered && !seen.answerReadNs) {
            seen.answerReadNs = e.tsNs;
        }
    }
    return seen;
}

// The simulator's trace from a byte offset on: each step reads only what it
// added (the harness's reader parses the whole file every time).
class TraceTail {
public:
    explicit TraceTail(std::string path) : path_(std::move(path)) {}
    // Marks the end of the trace as it is now.
    void mark() {
        struct stat st {};
        offset_ = stat(path_.c_str(), &st) == 0 ? st.st_size : 0;
    }
    // Read by the capture library's trace reader, as the replay reads a
    // trace; a line that is no event is left out.
    std::vector<capture::TraceRecord> sinceMark() const {
        std::vector<capture::TraceRecord> events;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return events;
        std::string text;
        char buf[65536];
        ssize_t n;
        off_t at = offset_;
        while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
            text.append(buf, static_cast<size_t>(n));
            at += n;
        }
        close(fd);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) break;  // a line still being written
            capture::TraceRecord e;
            if (capture::parseTraceRecord(std::string_view(text).substr(start, end - start), &e))
                events.push_back(std::move(e));
            start = end + 1;
        }
        return events;
    }

private:
    std::string path_;
    off_t offset_ = 0;
};

std::string expand(std::string line, const SessionModel &model) {
    for (const auto &key :
         {std::make_pair("{dev}", model.devDir()), std::make_pair("{psp}", model.pspDir())}) {
        size_t at = line.find(key.first);
        if (at != std::string::npos) line.replace(at, 5, key.second);
    }
    return line;
}

// Runs the steps; "" or what went wrong at which step.
std::string runSteps(wlctest::SimHarness &sim, const std::vector<Op> &ops) {
    SessionModel model(sim.mountPoint());
    if (initWlcProto() != 0) return "initWlcProto failed";
    long long deadlineFromNs = 0;  // the answer read that set the pacing deadline
    TraceTail trace(sim.testbed().tracePath());
    constexpr long long kGapNs = 250LL * 1000 * 1000, kSlackNs = 2LL * 1000 * 1000;
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op &op = ops[i];
        std::ostringstream fail;
        fail << "step " << i + 1 << " (" << toLine(op) << "): ";
        const size_t prefix = fail.str().size();
        if (isRequest(op.call) && model.bound())
            for (const std::string &cmd : padCommands(op))
                if (!sim.command(cmd)) return fail.str() + "simulator refused \"" + cmd + "\"";
        if (op.call == Call::Unbind && !sim.command("unbind")) return fail.str() + "unbind refused";
        if (op.call == Call::Bind && !sim.command("bind")) return fail.str() + "bind refused";
        trace.mark();
        const std::set<int> fdsBefore = wlctest::openDescriptors();
        Outcome got;
        std::vector<std::string> lines;
        {
            wlctest::LogCapture log("info");
            got = callLibrary(op, model);
            lines = noticeLines(log.lines());
        }
        const Prediction want = model.step(op);
        if (wlctest::openDescriptors() != fdsBefore) return fail.str() + "a descriptor was left open";
        if (isRequest(op.call)) {
            sim.command("clear");
            sim.command("delay rxdone 10");
            if (want.boundAfter) sim.command("bind");  // drops an unbind on-open that did not fire
        }
        const Seen seen = readTrace(trace.sinceMark());

        if (got.status != want.status)
            fail << "status " << got.status << ", the model says " << want.status << "; ";
        std::vector<std::string> wantLines;
        for (const std::string &l : want.lines)
            wantLines.push_back(expand(l, model));
        if (lines != wantLines)
            fail << "log " << joined(lines) << ", the model says " << joined(wantLines) << "; ";
        if (isRequest(op.call)) {
            const size_t capacity = static_cast<size_t>(op.capacity);
            if (want.copies && (got.responseLength != want.answer.size() || got.response != want.answer))
                fail << "answer " << hex(got.response) << " (" << got.responseLength
                     << " bytes), the model says " << hex(want.answer) << "; ";
            if (!want.copies && got.responseLength != capacity)
                fail << "response length " << got.responseLength << " changed on failure; ";
            std::vector<std::string> wantTx;
            // An empty message makes no write call at all.
            for (const std::string &t : want.txdata)
                if (!t.empty()) wantTx.push_back(hex(t));
            if (seen.txdata != wantTx)
                fail << "txdata " << joined(seen.txdata) << ", the model says " << joined(wantTx) << "; ";
            if (seen.txStarted != (want.txStarted ? 1 : 0))
                fail << seen.txStarted << " transmissions, the model says " << want.txStarted << "; ";
            if (seen.ccresets != want.ccresets)
                fail << seen.ccresets << " channel resets, the model says " << want.ccresets << "; ";
            if (deadlineFromNs && seen.firstTxdataNs &&
                seen.firstTxdataNs + kSlackNs < deadlineFromNs + kGapNs)
                fail << "sent " << (seen.firstTxdataNs - deadlineFromNs) / 1000000
                     << " ms after the answer that set the gap; ";
            // Each wait polls at its start, after each wake and at its end.
            if (seen.flagPolls > 3 * (seen.flagWakes + 2) + 2)
                fail << seen.flagPolls << " flag polls for " << seen.flagWakes << " wakes (a busy loop); ";
            if (want.movesDeadline) {
                if (!seen.answerReadNs) fail << "no answer read seen; ";
                deadlineFromNs = seen.answerReadNs;
            }
        }
        if (op.call == Call::Info && want.status == WLC_OK && got.infoValue != want.infoValue)
            fail << "info value " << got.infoValue << ", the model says " << want.infoValue << "; ";
        if (op.call == Call::QiId && want.status == WLC_OK && sim.read("qiid") != std::to_string(op.arg))
            fail << "qiid reads \"" << sim.read("qiid") << "\"; ";
        const bool bound = sim.state()["driver"] == "bound";
        if (bound != model.bound())
            fail << "driver " << (bound ? "bound" : "unbound") << ", the model says otherwise; ";
        if (fail.str().size() > prefix) return fail.str();
    }
    return "";
}

}  // namespace

std::string runSession(wlctest::SimHarness &sim, const std::vector<Op> &ops) {
    if (!sim.command("reset")) return "the simulator refused reset";
    // Each session reads its own events only; the simulator appends.
    if (truncate(sim.testbed().tracePath().c_str(), 0) != 0) return "cannot truncate the trace";
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(pipeFds[0]);
        // Nothing may unwind out of the child: it would carry on as a copy
        // of the property run.
        std::string result;
        try {
            result = runSteps(sim, ops);
        } catch (const std::exception &e) {
            result = std::string("exception in the session: ") + e.what();
        } catch (...) {
            result = "unknown exception in the session";
        }
        if (write(pipeFds[1], result.data(), result.size()) < 0) _exit(3);
        _exit(result.empty() ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string result;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        result.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (result.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        result = "the session's process ended abnormally (status " + std::to_string(status) + ")";
    return result;
}

bool writeSession(const std::string &path, const std::vector<Op> &ops) {
    std::ofstream out(path);
    out << "# one library call a line, run by the session model test (see tests/model/README.md)\n";
    for (const Op &op : ops)
        out << toLine(op) << "\n";
    return static_cast<bool>(out);
}

bool readSession(const std::string &path, std::vector<Op> *ops, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        Op op;
        if (!parseLine(line, &op)) {
            *error = path + ":" + std::to_string(number) + ": not an operation: " + line;
            return false;
        }
        ops->push_back(op);
    }
    return true;
}

}  // namespace wlcmodel
