// Reader of wlcsim traces (JSON lines): the file events become steps, the
// kernel's repeated poll requests for one poll call become one step.
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "capture_log.h"
#include "capture_parsers.h"

namespace capture {

namespace {

bool fromHex(const std::string &hex, std::string *out)
{
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

bool knownRole(const std::string &name)
{
    for (const std::string &r : attributeRoles())
        if (r == name)
            return true;
    return false;
}

// An integer value that fits T, else `fallback` (a trace is outside input:
// floats and out-of-range numbers are not trusted).
template <typename T> T numberOr(const nlohmann::json &e, const char *key, T fallback)
{
    auto it = e.find(key);
    if (it == e.end() || !it->is_number_integer())
        return fallback;
    if (it->is_number_unsigned()) {
        const auto v = it->get<unsigned long long>();
        return v <= static_cast<unsigned long long>(std::numeric_limits<T>::max()) ? static_cast<T>(v) : fallback;
    }
    const auto v = it->get<long long>();
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max() ? static_cast<T>(v) : fallback;
}

std::string stringOr(const nlohmann::json &e, const char *key)
{
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : "";
}

class TraceReader {
public:
    explicit TraceReader(Capture *out) : out_(out) {}
    bool event(const nlohmann::json &e, size_t line);
    void finish();

private:
    void add(CaptureStep s);
    void endWaiting(std::vector<size_t> &polls, long long endNs);

    Capture *out_;
    std::map<long long, size_t> lastStepOfFile_; // open-file id -> index of its latest step
    // A poll that saw no change lasted until its process did something
    // else, or until its open file was released. The polls still waiting
    // for that step, by process and by open file; each is ended once, so
    // reading stays linear however long a file stays open.
    std::map<int, std::vector<size_t>> waitingOfPid_;
    std::map<long long, std::vector<size_t>> waitingOfFile_;
    std::map<size_t, long long> endOfPoll_; // poll step -> when the step that ended it began
};

void TraceReader::endWaiting(std::vector<size_t> &polls, long long endNs)
{
    for (size_t i : polls)
        endOfPoll_.emplace(i, endNs); // the first step to end a poll decides
    polls.clear();
}

void TraceReader::add(CaptureStep s)
{
    if (s.pid != 0) {
        auto waiting = waitingOfPid_.find(s.pid);
        if (waiting != waitingOfPid_.end()) {
            endWaiting(waiting->second, s.timeNs);
            waitingOfPid_.erase(waiting);
        }
    }
    if (s.kind == StepKind::Close) {
        auto waiting = waitingOfFile_.find(s.fd);
        if (waiting != waitingOfFile_.end()) {
            endWaiting(waiting->second, s.timeNs);
            waitingOfFile_.erase(waiting);
        }
    }
    const size_t index = out_->steps.size();
    if (s.fd >= 0)
        lastStepOfFile_[s.fd] = index;
    if (s.kind == StepKind::Poll && s.poll != PollOutcome::Ready) {
        if (s.pid != 0)
            waitingOfPid_[s.pid].push_back(index);
        waitingOfFile_[s.fd].push_back(index);
    }
    out_->steps.push_back(std::move(s));
}

bool TraceReader::event(const nlohmann::json &e, size_t line)
{
    const std::string ev = stringOr(e, "ev");
    if (ev.empty() || numberOr<long long>(e, "ts_ns", -1) < 0)
        return false;
    StepKind kind;
    if (ev == "open") kind = StepKind::Open;
    else if (ev == "read") kind = StepKind::Read;
    else if (ev == "write") kind = StepKind::Write;
    else if (ev == "poll") kind = StepKind::Poll;
    else if (ev == "release") kind = StepKind::Close;
    else if (ev == "lookup") kind = StepKind::Lookup;
    else return true; // a driver or control event, not an access

    CaptureStep s;
    s.kind = kind;
    s.timeNs = numberOr<long long>(e, "ts_ns", 0);
    s.pid = numberOr<int>(e, "pid", 0);
    s.path = stringOr(e, "path");
    s.role = stringOr(e, "attr");
    if (!knownRole(s.role))
        s.role = roleForPath(s.path);
    if (s.role.empty())
        return true;
    s.fd = numberOr<long long>(e, "fh", -1);
    s.line = line;
    const std::string error = stringOr(e, "error");
    if (!error.empty()) {
        s.error = errnoFromName(error);
        if (s.error == 0)
            return false;
        s.result = -1;
    }

    switch (kind) {
    case StepKind::Open:
        s.mode = stringOr(e, "mode");
        if (s.error == 0)
            s.result = s.fd;
        break;
    case StepKind::Read:
    case StepKind::Write:
        if (!fromHex(stringOr(e, "hex"), &s.bytes))
            return false;
        s.offset = numberOr<long long>(e, "offset", -1);
        if (s.error == 0)
            s.result = kind == StepKind::Read ? static_cast<long long>(s.bytes.size())
                                              : numberOr<long long>(e, "result", -1);
        break;
    case StepKind::Poll: {
        auto changed = e.find("changed");
        if (changed == e.end() || !changed->is_boolean())
            return false;
        if (s.error != 0) {
            s.poll = PollOutcome::Failed;
            break;
        }
        // The kernel asks again after each wake of the same poll call: one
        // step, ending with the request that saw the change.
        auto last = lastStepOfFile_.find(s.fd);
        if (last != lastStepOfFile_.end() && out_->steps[last->second].kind == StepKind::Poll &&
            out_->steps[last->second].poll == PollOutcome::Timeout) {
            CaptureStep &p = out_->steps[last->second];
            p.durationNs = s.timeNs - p.timeNs;
            if (changed->get<bool>()) {
                p.poll = PollOutcome::Ready;
                p.result = 1;
            }
            return true;
        }
        s.poll = changed->get<bool>() ? PollOutcome::Ready : PollOutcome::Timeout;
        s.result = changed->get<bool>() ? 1 : 0;
        break;
    }
    default:
        break;
    }
    add(std::move(s));
    return true;
}

void TraceReader::finish()
{
    // A poll joined with a later request that saw the change ended there.
    for (const auto &[index, endNs] : endOfPoll_) {
        CaptureStep &p = out_->steps[index];
        if (p.poll != PollOutcome::Ready && endNs - p.timeNs > p.durationNs)
            p.durationNs = endNs - p.timeNs;
    }
    endOfPoll_.clear();
    waitingOfPid_.clear();
    waitingOfFile_.clear();
}

} // namespace

void parseWlcsimTrace(const std::string &text, Capture *out)
{
    TraceReader reader(out);
    std::vector<std::string> lines = splitLines(text);
    out->lines = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find_first_not_of(" \t") == std::string::npos)
            continue;
        nlohmann::json e = nlohmann::json::parse(lines[i], nullptr, false);
        if (e.is_discarded() || !e.is_object() || !reader.event(e, i + 1))
            ++out->skippedLines;
    }
    reader.finish();
}

} // namespace capture
