// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Reader of strace logs: one syscall line (or unfinished/resumed pair) at a
// time, kept when it touches a driver attribute.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include "capture_log.h"
#include "capture_parsers.h"

namespace capture {

namespace {

// A time below kNsPerDay is read as a time of day and a larger one as epoch time; steadyTime
// relies on that boundary.
constexpr long long kNsPerSecond = 1000000000LL;
constexpr long long kNsPerDay = 86400LL * kNsPerSecond;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "[pid N] " or "N " (strace -f -o FILE), then an optional time, then the
// call or the signal or exit note.
struct LineHead {
    // Stays 0 on a line without a pid prefix, so a log without pids keeps all its unfinished calls
    // and descriptors under the one key 0.
    int pid = 0;
    bool hasTime = false;
    long long timeNs = 0;
    std::string rest;
};

// Digits with an optional fraction: seconds in `out` (ns); false if not one.
bool parseSeconds(const std::string &text, long long *out) {
    // `out` is written only on success. The text must start with a digit and be used up to its
    // end, so ".5", "5." and "5s" are all refused.
    size_t i = 0;
    long long whole = 0;
    if (text.empty() || !isDigit(text[0])) return false;
    while (i < text.size() && isDigit(text[i])) {
        // The test comes before the multiplication: the largest value that can pass is 900000000 *
        // 10 + 9 = 9000000009, and that times 1e9 is about 9.0e18, below the limit of about
        // 9.22e18. Ten-digit epoch seconds still fit.
        if (whole > 900000000LL)  // keeps whole * 1e9 within 64 bits
            return false;
        whole = whole * 10 + (text[i++] - '0');
    }
    long long frac = 0, scale = kNsPerSecond;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i == text.size()) return false;
        while (i < text.size() && isDigit(text[i])) {
            // Each digit is worth a tenth of the one before: ".25" adds 2 * 100000000 and 5 *
            // 10000000, giving 250000000 ns. After nine digits scale is 1, and further digits are
            // checked but add nothing.
            if (scale > 1) {
                scale /= 10;
                frac += (text[i] - '0') * scale;
            }
            ++i;
        }
    }
    if (i != text.size()) return false;
    *out = whole * kNsPerSecond + frac;
    return true;
}

// -t/-tt "HH:MM:SS[.frac]" or -ttt "SECONDS.frac".
bool parseTime(const std::string &token, long long *out) {
    // The colons tell the two forms apart. "12:34:56.5" gives 12 * 3600 + 34 * 60 = 45240 seconds,
    // and parseSeconds reads the remaining "56.5" from position 6, for 45296.5 seconds in all.
    if (token.size() >= 8 && token[2] == ':' && token[5] == ':') {
        for (size_t i : {0, 1, 3, 4})
            if (!isDigit(token[i])) return false;
        long long seconds = 0;
        if (!parseSeconds(token.substr(6), &seconds)) return false;
        long long h = (token[0] - '0') * 10 + (token[1] - '0');
        long long m = (token[3] - '0') * 10 + (token[4] - '0');
        *out = (h * 3600 + m * 60) * kNsPerSecond + seconds;
        return true;
    }
    return parseSeconds(token, out);
}

// Peels the prefixes off from the left, each one optional: "123 12:34:56.5 read(3, ..." gives pid
// 123, the time, and rest starting at "read(". False means that the line is not strace's or has
// nothing after its prefixes; head may then be partly filled and must not be used.
bool parseHead(const std::string &line, LineHead *head) {
    size_t p = line.find_first_not_of(' ');
    if (p == std::string::npos) return false;
    if (line.compare(p, 5, "[pid ") == 0) {
        size_t close = line.find(']', p);
        if (close == std::string::npos) return false;
        head->pid = std::atoi(line.c_str() + p + 5);
        p = line.find_first_not_of(' ', close + 1);
    } else if (isDigit(line[p])) {
        size_t end = p;
        while (end < line.size() && isDigit(line[end]))
            ++end;
        // A run of digits is a pid only when a space ends it. In "12:34:56 read(" the run ends at
        // ':' and in "1700000000.5 read(" at '.', so both are left for the time step below.
        if (end < line.size() && line[end] == ' ') {
            head->pid = std::atoi(line.c_str() + p);
            p = line.find_first_not_of(' ', end);
        }
    }
    if (p == std::string::npos) return false;
    if (isDigit(line[p])) {
        size_t end = line.find(' ', p);
        // Neither a call nor a note starts with a digit, so a token here that is no time makes the
        // whole line unreadable.
        if (end == std::string::npos || !parseTime(line.substr(p, end - p), &head->timeNs)) return false;
        head->hasTime = true;
        p = line.find_first_not_of(' ', end);
        if (p == std::string::npos) return false;
    }
    head->rest = line.substr(p);
    return true;
}

// One value of a C-style escape as strace prints it (-x, -xx or none).
std::string unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out.push_back(c);
            continue;
        }
        char e = text[++i];
        auto hexValue = [](char h) {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
        };
        switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'v': out.push_back('\v'); break;
        case 'f': out.push_back('\f'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'x': {
            int value = 0, digits = 0;
            // At most two digits belong to the escape, unlike in C source: "\x411" is the byte
            // 0x41 followed by the character '1'.
            while (digits < 2 && i + 1 < text.size() && hexValue(text[i + 1]) >= 0) {
                value = value * 16 + hexValue(text[++i]);
                ++digits;
            }
            // Without a hex digit after it the escape is kept as text, so that no byte is made up.
            if (digits == 0)
                out += "\\x";
            else
                out.push_back(static_cast<char>(value));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0', digits = 1;
                // Up to three octal digits, the first already in value: "\101" is 1, then 8, then
                // 65. The mask below keeps a value such as "\777" (511) within one byte, as 255.
                while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
                    value = value * 8 + (text[++i] - '0');
                    ++digits;
                }
                out.push_back(static_cast<char>(value & 0xFF));
            } else {
                // Covers the escaped quote and the escaped backslash, which stand for themselves.
                out.push_back(e);
            }
        }
    }
    return out;
}

// A quoted argument ("..." possibly followed by "..." for a cut string).
bool decodeString(const std::string &arg, std::string *out) {
    if (arg.size() < 2 || arg[0] != '"') return false;
    // Finds the closing quote by stepping over each backslash together with the character after
    // it, so an escaped quote does not end the string. Text after the closing quote, such as the
    // "..." of a cut string, is ignored.
    size_t i = 1;
    while (i < arg.size() && arg[i] != '"')
        i += arg[i] == '\\' ? 2 : 1;
    // A string without a closing quote ends here, also when a final backslash made the step jump
    // past the end.
    if (i >= arg.size()) return false;
    *out = unescape(arg.substr(1, i - 1));
    return true;
}

// "3</path>" or "3": the descriptor and, with -y, its path.
bool parseDescriptor(const std::string &arg, long long *fd, std::string *path) {
    // Also reads the numeric results of calls, which is why a minus sign is accepted. The digit
    // loop stops once the value reaches 2^40, so it cannot overflow; digits left over then make
    // the final test fail. The outputs may already have been written when this returns false.
    size_t i = 0;
    bool negative = !arg.empty() && arg[0] == '-';
    if (negative) ++i;
    if (i >= arg.size() || !isDigit(arg[i])) return false;
    long long v = 0;
    while (i < arg.size() && isDigit(arg[i]) && v < (1LL << 40))
        v = v * 10 + (arg[i++] - '0');
    *fd = negative ? -v : v;
    // An empty path tells the caller that there was no decoration; pathOf then looks the
    // descriptor up instead.
    path->clear();
    if (i < arg.size() && arg[i] == '<') {
        size_t close = arg.rfind('>');
        if (close == std::string::npos || close < i) return false;
        *path = unescape(arg.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    return i == arg.size();
}

// NAME(ARGS) = RESULT, with ARGS split at top-level commas.
struct Call {
    std::string name;
    std::vector<std::string> args;
    std::string result;  // text after " = "
};

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Scans once, passing over quoted strings and "<...>" decorations whole, so that commas and
// brackets inside them do not count. `read(3</a>, "x,y", 8) = 3` gives the name read, the
// arguments `3</a>`, `"x,y"` and `8`, and the result 3. A call without its closing bracket or its
// "=" is refused, which is why the halves of an unfinished call must be joined first.
bool splitCall(const std::string &text, Call *call) {
    size_t open = 0;
    while (open < text.size() &&
           (isDigit(text[open]) || text[open] == '_' || (text[open] >= 'a' && text[open] <= 'z')))
        ++open;
    if (open == 0 || open >= text.size() || text[open] != '(') return false;
    call->name = text.substr(0, open);
    int depth = 0;
    size_t start = open + 1, i = open + 1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            if (i >= text.size()) return false;
        } else if (c == '<') {
            // A -y decoration; hex-escaped with -xx, so it holds no '>'.
            size_t close = text.find('>', i);
            if (close == std::string::npos) return false;
            i = close;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ')') {
            // Only a bracket at depth 0 closes the argument list; any other closes a group opened
            // inside an argument.
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) {
            call->args.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (i >= text.size()) return false;
    std::string last = trim(text.substr(start, i - start));
    // An empty list "()" gives no arguments rather than one empty argument, so size checks on args
    // mean what they say.
    if (!last.empty() || !call->args.empty()) call->args.push_back(last);
    const std::string rest = text.substr(i + 1);
    size_t eq = rest.find_first_not_of(' ');
    if (eq == std::string::npos || rest[eq] != '=') return false;
    call->result = trim(rest.substr(eq + 1));
    return true;
}

// The result part: value (or '?'), -y path of a returned descriptor, error
// name, parenthesised extra (poll revents, "Timeout"), -T duration.
struct Result {
    // With "?" the value stays 0, so value must not be read as a success without looking at this
    // flag too.
    bool known = false;  // false for "?"
    long long value = 0;
    std::string path;
    int error = 0;
    std::string extra;
    bool hasDuration = false;
    long long durationNs = 0;
};

// Works from both ends: the duration comes off the back first, then the value off the front, then
// an error name; what remains is extra. "-1 EBUSY (Device or resource busy) <0.000020>" gives
// 20000 ns, value -1, the errno of EBUSY and the bracketed text.
bool parseResult(std::string text, Result *r) {
    size_t lt = text.rfind(" <");
    if (!text.empty() && text.back() == '>' && lt != std::string::npos &&
        parseSeconds(text.substr(lt + 2, text.size() - lt - 3), &r->durationNs)) {
        r->hasDuration = true;
        text = trim(text.substr(0, lt));
    }
    size_t end = text.find(' ');
    std::string value = text.substr(0, end);
    std::string rest = end == std::string::npos ? "" : trim(text.substr(end));
    if (value == "?") {
        r->known = false;
    } else {
        // Calls that return an address print it in hex, which parseDescriptor would refuse;
        // without this branch their lines would count as not understood.
        if (value.compare(0, 2, "0x") == 0) {
            char *stop = nullptr;
            r->value = std::strtoll(value.c_str(), &stop, 16);
            if (*stop != '\0') return false;
        } else if (!parseDescriptor(value, &r->value, &r->path)) {
            return false;
        }
        r->known = true;
    }
    if (!rest.empty() && rest[0] == 'E') {
        size_t nameEnd = rest.find(' ');
        r->error = errnoFromName(rest.substr(0, nameEnd));
        // An error name that errnoFromName does not know makes the line unreadable, instead of
        // passing a failed call off as a success.
        if (r->error == 0) return false;
        rest = nameEnd == std::string::npos ? "" : trim(rest.substr(nameEnd));
    }
    r->extra = rest;
    return true;
}

const char *openMode(const std::string &flags) {
    if (flags.find("O_RDWR") != std::string::npos) return "rw";
    if (flags.find("O_WRONLY") != std::string::npos) return "w";
    // O_RDONLY, and flags that name no access mode, come out as a read.
    return "r";
}

// "{tv_sec=1, tv_nsec=500000000}" in milliseconds; -1 for NULL or unreadable.
int timespecMs(const std::string &arg) {
    // The keys are 7 and 8 characters long, hence the offsets below. {tv_sec=1, tv_nsec=500000000}
    // gives 1000 + 500 = 1500 ms; a part below one millisecond is dropped, so 999999 ns alone
    // gives 0.
    size_t s = arg.find("tv_sec="), n = arg.find("tv_nsec=");
    if (s == std::string::npos || n == std::string::npos) return -1;
    long long sec = std::atoll(arg.c_str() + s + 7), nsec = std::atoll(arg.c_str() + n + 8);
    long long ms = sec * 1000 + nsec / 1000000;
    return ms < 0 || ms > 0x7FFFFFFF ? -1 : static_cast<int>(ms);
}

// "[{fd=3</p>, events=POLLPRI|POLLERR}, ...]": each entry's descriptor, path
// and flag text.
struct PollEntry {
    long long fd = -1;
    std::string path;
    std::string flags;
};

// Serves both sides of a poll: call passes the argument list with "events=" and the result text
// with "revents=". Entries whose descriptor cannot be read are left out, and text without "{fd=",
// such as "(Timeout)", gives an empty list.
std::vector<PollEntry> pollEntries(const std::string &text, const char *flagKey) {
    std::vector<PollEntry> entries;
    size_t pos = 0;
    while ((pos = text.find("{fd=", pos)) != std::string::npos) {
        size_t close = text.find('}', pos);
        if (close == std::string::npos) break;
        std::string body = text.substr(pos + 4, close - pos - 4);
        size_t comma = body.find(',');
        PollEntry e;
        if (parseDescriptor(trim(body.substr(0, comma)), &e.fd, &e.path)) {
            size_t key = body.find(flagKey);
            if (key != std::string::npos) e.flags = body.substr(key + std::string(flagKey).size());
            entries.push_back(e);
        }
        pos = close + 1;
    }
    return entries;
}

// Turns strace lines into steps. Each line goes through readLine, which strips the prefixes and
// joins the halves of an interrupted call; call then decodes the whole call and adds steps to
// held_, and handOn passes them to the handler in the order the calls started. Lines must come in
// file order, since the clock, the descriptor table and the unfinished calls all carry over from
// one line to the next.
class StraceReader : public CaptureReader::Format {
public:
    StraceReader(const StepHandler *onStep, size_t *skipped) : onStep_(onStep), skipped_(skipped) {}

    void line(const std::string &text, size_t number) override;
    void finish() override;

private:
    void readLine(const std::string &text, size_t number);
    struct Pending {
        // The call's text up to the unfinished mark; the resumed line's text is appended to it
        // directly.
        std::string text;
        LineHead head;
        size_t line;
    };

    // False means that the line was not understood and is to be counted; a call that concerns no
    // attribute is understood and returns true without adding a step.
    bool call(const std::string &text, const LineHead &head, size_t line, bool hasEnd, long long endNs);
    long long steadyTime(long long timeNs);
    std::string pathOf(int pid, long long fd, const std::string &decorated) const;
    CaptureStep base(const LineHead &head, size_t line, const Result &r, bool hasEnd, long long endNs) const;
    void add(CaptureStep step) { held_.push_back(std::move(step)); }
    void handOn(bool all);

    const StepHandler *onStep_;
    size_t *skipped_;
    // One slot is enough for each pid, as a thread can be inside only one system call at a time.
    std::map<int, Pending> pending_;                        // unfinished call per pid
    std::map<std::pair<int, long long>, std::string> fds_;  // (pid, fd) -> path, for logs without -y
    // Steps not handed on yet. A joined pair's step is found when the call
    // resumes but belongs at the line where it started: steps wait here
    // while a call that started before them is unfinished.
    std::vector<CaptureStep> held_;
    size_t handOnAt_ = 1024;
    // The last time after correction for midnight, or -1 before the first timed line.
    long long lastTimeNs_ = -1;
    long long dayOffsetNs_ = 0;
};

// Hands on the held steps that no unfinished call started before (all of
// them at the end), in the order of the lines their calls started on.
void StraceReader::handOn(bool all) {
    if (held_.empty()) return;
    // The largest size_t stands for "nothing unfinished", so every held step then lies before it.
    size_t firstPending = static_cast<size_t>(-1);
    if (!all)
        for (const auto &p : pending_)
            firstPending = std::min(firstPending, p.second.line);
    // The sort must be stable: the steps of one poll call share a line number and keep the order
    // of their descriptors.
    std::stable_sort(held_.begin(), held_.end(),
                     [](const CaptureStep &a, const CaptureStep &b) { return a.line < b.line; });
    size_t ready = 0;
    while (ready < held_.size() && held_[ready].line < firstPending)
        ++ready;
    for (size_t i = 0; i < ready; ++i)
        (*onStep_)(std::move(held_[i]));
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(ready));
}

// Times of day wrap at midnight: keep them increasing.
long long StraceReader::steadyTime(long long timeNs) {
    if (timeNs < kNsPerDay) {
        // Only a jump back of more than half a day counts as midnight, so small disorder between
        // threads changes nothing. After 23:59:59 (86399 s), 00:00:01 gives 1 + 43200 < 86399, the
        // offset grows by 86400 s and the time becomes 86401 s.
        if (lastTimeNs_ >= 0 && timeNs + dayOffsetNs_ + kNsPerDay / 2 < lastTimeNs_)
            dayOffsetNs_ += kNsPerDay;
        timeNs += dayOffsetNs_;
    }
    lastTimeNs_ = timeNs;
    return timeNs;
}

void StraceReader::line(const std::string &text, size_t number) {
    readLine(text, number);
    // With no call unfinished every held step can go; while one is, the
    // steps after it wait, and are looked at again only when their number
    // has doubled, so that a call that never resumes costs no more than
    // one look per doubling.
    if (pending_.empty() || held_.size() >= handOnAt_) {
        handOn(false);
        // If 1024 steps are held and none can go, the next look comes at 2048. The floor of 1024
        // keeps short queues from being sorted at every line.
        handOnAt_ = std::max<size_t>(1024, 2 * held_.size());
    }
}

void StraceReader::readLine(const std::string &text, size_t number) {
    if (text.find_first_not_of(" \t") == std::string::npos) return;
    LineHead head;
    if (!parseHead(text, &head)) {
        ++*skipped_;
        return;
    }
    // Done before the line's kind is known, so signal and exit lines move the clock on too. A call
    // that is stored as unfinished keeps its corrected time.
    if (head.hasTime) head.timeNs = steadyTime(head.timeNs);
    const std::string &rest = head.rest;
    // The pid's unfinished call stays pending, since its resumption can still follow the signal.
    if (rest.compare(0, 4, "--- ") == 0) return;  // a signal delivered
    if (rest.compare(0, 4, "+++ ") == 0) {
        pending_.erase(head.pid);  // the process is gone, and any call it was in
        return;
    }
    if (rest.compare(0, 5, "<... ") == 0) {
        size_t mark = rest.find(" resumed>");
        auto it = pending_.find(head.pid);
        // A resumption whose start was not seen, as when the log begins in the middle of a call,
        // cannot be decoded and is counted.
        if (mark == std::string::npos || it == pending_.end()) {
            ++*skipped_;
            return;
        }
        // Copied because erasing the entry destroys it. The entry has to go before line() calls
        // handOn, or the call's own line would hold back the step it has just produced.
        Pending started = it->second;
        pending_.erase(it);
        // The 9 is the length of " resumed>". The head and line number of the start are passed on,
        // so the step is dated and ordered by when the call began; the resumed line gives only the
        // end time.
        if (!call(started.text + rest.substr(mark + 9), started.head, started.line, head.hasTime,
                  head.timeNs))
            ++*skipped_;
        return;
    }
    const std::string unfinished = " <unfinished ...>";
    if (rest.size() >= unfinished.size() &&
        rest.compare(rest.size() - unfinished.size(), unfinished.size(), unfinished) == 0) {
        // Nothing is decoded or counted yet: the resumed line, an exit or finish() settles what
        // becomes of this call.
        pending_[head.pid] = Pending{rest.substr(0, rest.size() - unfinished.size()), head, number};
        return;
    }
    // A call on a single line has no separate end time, so its duration can come only from -T.
    if (!call(rest, head, number, false, 0)) ++*skipped_;
}

std::string StraceReader::pathOf(int pid, long long fd, const std::string &decorated) const {
    // The decoration on the line itself wins over the table, which knows only descriptors whose
    // opening was seen.
    if (!decorated.empty()) return decorated;
    auto it = fds_.find({pid, fd});
    return it == fds_.end() ? "" : it->second;
}

CaptureStep StraceReader::base(const LineHead &head, size_t line, const Result &r, bool hasEnd,
                               long long endNs) const {
    CaptureStep s;
    s.timeNs = head.timeNs;
    // The duration strace measured is preferred to the difference between the two lines' times.
    // Without -T, a call started at 10.0 s and resumed at 10.25 s gets 250000000 ns.
    if (r.hasDuration)
        s.durationNs = r.durationNs;
    else if (hasEnd && head.hasTime && endNs > head.timeNs)
        s.durationNs = endNs - head.timeNs;
    s.pid = head.pid;
    s.line = line;
    // Both a failed call and an unknown result ("?") become -1; the error field tells them apart
    // when strace named an error.
    s.result = r.known && r.error == 0 ? r.value : -1;
    s.error = r.error;
    return s;
}

bool StraceReader::call(const std::string &text, const LineHead &head, size_t line, bool hasEnd,
                        long long endNs) {
    Call c;
    Result r;
    if (!splitCall(text, &c) || !parseResult(c.result, &r)) return false;
    const std::string &n = c.name;
    long long fd = -1;
    std::string decorated;

    if (n == "openat" || n == "open") {
        // openat has the directory descriptor before the path, open does not; the flags follow the
        // path in both.
        const size_t pathArg = n == "openat" ? 1 : 0;
        std::string requested;
        if (c.args.size() < pathArg + 2 || !decodeString(c.args[pathArg], &requested)) return false;
        // A relative path is joined to the directory that -y shows, either for the descriptor or
        // for AT_FDCWD. In "AT_FDCWD</a>" the prefix takes 9 characters and the closing '>' one
        // more, hence size - 10. Without a decoration the path stays relative.
        if (n == "openat" && !requested.empty() && requested[0] != '/') {
            std::string dir;
            long long dirfd = 0;
            if (parseDescriptor(c.args[0], &dirfd, &dir) && !dir.empty())
                requested = dir + "/" + requested;
            else if (c.args[0].compare(0, 9, "AT_FDCWD<") == 0)
                requested = unescape(c.args[0].substr(9, c.args[0].size() - 10)) + "/" + requested;
        }
        std::string role = roleForPath(requested);
        // The path asked for may not look like an attribute while the one -y shows for the new
        // descriptor does; the step still records the path asked for.
        if (role.empty()) role = roleForPath(r.path);
        if (r.known && r.error == 0) {
            // Descriptor numbers are reused: if one now stands for another file, its old entry
            // must go, or later reads on it would be taken for accesses to the attribute.
            if (role.empty())
                fds_.erase({head.pid, r.value});
            else
                fds_[{head.pid, r.value}] = requested;
        }
        if (role.empty()) return true;
        CaptureStep s = base(head, line, r, hasEnd, endNs);
        s.kind = StepKind::Open;
        s.role = role;
        s.path = requested;
        s.mode = openMode(c.args[pathArg + 1]);
        s.fd = s.result;
        add(s);
        return true;
    }
    if (n == "read" || n == "write" || n == "pread64" || n == "pwrite64") {
        if (c.args.size() < 3 || !parseDescriptor(c.args[0], &fd, &decorated)) return false;
        const std::string path = pathOf(head.pid, fd, decorated);
        const std::string role = roleForPath(path);
        if (role.empty()) return true;
        CaptureStep s = base(head, line, r, hasEnd, endNs);
        s.kind = n == "read" || n == "pread64" ? StepKind::Read : StepKind::Write;
        s.role = role;
        s.path = path;
        s.fd = fd;
        // A failed read shows its buffer as an address, not a string.
        if (!decodeString(c.args[1], &s.bytes) && !(s.kind == StepKind::Read && s.error != 0)) return false;
        // Keeps no more bytes than the call says it returned. A write is left whole, so a short
        // write shows as a result smaller than bytes.size().
        if (s.kind == StepKind::Read && s.result >= 0 && static_cast<size_t>(s.result) < s.bytes.size())
            s.bytes.resize(static_cast<size_t>(s.result));
        // Only pread64 and pwrite64 have a fourth argument, the offset; for read and write it
        // stays -1.
        if (c.args.size() >= 4) s.offset = std::atoll(c.args[3].c_str());
        add(s);
        return true;
    }
    if (n == "lseek" || n == "close") {
        if (c.args.empty() || !parseDescriptor(c.args[0], &fd, &decorated)) return false;
        const std::string path = pathOf(head.pid, fd, decorated);
        // The path is fetched above, before the entry is erased; the other way round, a log
        // without -y would lose the close step. A close that failed leaves the entry in place.
        if (n == "close" && r.error == 0) fds_.erase({head.pid, fd});
        const std::string role = roleForPath(path);
        if (role.empty()) return true;
        CaptureStep s = base(head, line, r, hasEnd, endNs);
        s.kind = n == "close" ? StepKind::Close : StepKind::Seek;
        s.role = role;
        s.path = path;
        s.fd = fd;
        if (n == "lseek" && c.args.size() >= 2) s.offset = std::atoll(c.args[1].c_str());
        add(s);
        return true;
    }
    if (n == "poll" || n == "ppoll") {
        if (c.args.size() < 3) return false;
        // poll gives its timeout in milliseconds, ppoll as a timespec or NULL.
        const int timeoutMs = n == "poll" ? std::atoi(c.args[2].c_str()) : timespecMs(c.args[2]);
        const std::vector<PollEntry> ready = pollEntries(r.extra, "revents=");
        // Walks the descriptors asked about, not only those reported, so that each attribute in
        // the call gets a step. All of them share the call's line, time and result.
        for (const PollEntry &e : pollEntries(c.args[0], "events=")) {
            const std::string path = pathOf(head.pid, e.fd, e.path);
            const std::string role = roleForPath(path);
            if (role.empty()) continue;
            CaptureStep s = base(head, line, r, hasEnd, endNs);
            s.kind = StepKind::Poll;
            s.role = role;
            s.path = path;
            s.fd = e.fd;
            s.pollTimeoutMs = timeoutMs < 0 ? -1 : timeoutMs;
            if (r.error == EINTR)
                s.poll = PollOutcome::Interrupted;
            else if (r.error != 0 || !r.known)
                s.poll = PollOutcome::Failed;
            else
                s.poll = PollOutcome::Timeout;
            // Overrides the outcome for this descriptor alone. If 3 and 4 are both attributes and
            // the result is "1 ([{fd=3, revents=POLLPRI}])", the step for 3 is Ready and the one
            // for 4 is Timeout, though both carry the result 1.
            for (const PollEntry &got : ready)
                if (got.fd == e.fd && (got.flags.find("POLLPRI") != std::string::npos ||
                                       got.flags.find("POLLERR") != std::string::npos))
                    s.poll = PollOutcome::Ready;
            add(s);
        }
        return true;
    }
    return true;  // another call: understood, not a driver access
}

void StraceReader::finish() {
    // A call still unfinished at the end of the log never returned: it is
    // left out, its line counted as not understood.
    *skipped_ += pending_.size();
    // Clearing after the count keeps a second finish() from counting the same calls again.
    pending_.clear();
    handOn(true);
}

}  // namespace

std::unique_ptr<CaptureReader::Format> straceReader(const StepHandler *onStep, size_t *skipped) {
    return std::make_unique<StraceReader>(onStep, skipped);
}

}  // namespace capture

namespace capture {

// Looks at the line's start only, so an unfinished call is recognised too. It uses the same
// parseHead as the reader, so the two agree on what the prefixes are.
bool isStraceLine(const std::string &line) {
    LineHead head;
    if (!parseHead(line, &head)) return false;
    const std::string &rest = head.rest;
    if (rest.compare(0, 5, "<... ") == 0 || rest.compare(0, 4, "--- ") == 0 ||
        rest.compare(0, 4, "+++ ") == 0)
        return true;
    return !straceCallName(line).empty();
}

std::string straceCallName(const std::string &line) {
    LineHead head;
    if (!parseHead(line, &head)) return "";
    const std::string &rest = head.rest;
    size_t end = 0;
    // The cast matters: std::isalnum is undefined for negative values, which a plain char can hold
    // for bytes above 0x7F.
    while (end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[end])) || rest[end] == '_'))
        ++end;
    // "<... read resumed>", "--- SIGALRM ...", "+++ exited ..." start no call.
    if (end == 0 || end >= rest.size() || rest[end] != '(') return "";
    return rest.substr(0, end);
}

}  // namespace capture
