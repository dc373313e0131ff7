// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The trace as typed events: snapshots of its lines, decoded by the capture
// library's trace record, and the wait for one event.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "core.h"
#include "hex_codec.h"
#include "trace_record.h"

using namespace wlcsim_tb_core;

namespace {

// The texts an event points into.
struct EventTexts {
    std::string ev, attr, path, hex, bytes, data, error, mode, what, cmd, expected, got, json;
};

// Calls @p visit with every line of @p text (without its line end): a last
// line without one counts as well.
template <typename Visit>
void forEachLine(const std::string &text, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

size_t lineCount(const std::string &text) {
    size_t count = 0;
    forEachLine(text, [&count](const std::string &) { ++count; });
    return count;
}

// Every line is an event, so that marks count lines; one the trace reader
// does not take (trace_record.h) has only its text.
void decode(std::string line, EventTexts *t, wlcsim_tb_event *e) {
    *e = wlcsim_tb_event{};
    e->ok = 1;
    e->changed = -1;
    e->fh = e->offset = e->result = e->pid = e->step = e->line = -1;
    capture::TraceRecord record;
    if (capture::parseTraceRecord(line, &record)) {
        e->is_event = 1;
        e->ts_ns = record.tsNs;
        t->ev = std::move(record.ev);
        t->attr = std::move(record.attr);
        t->path = std::move(record.path);
        t->hex = capture::encodeHex(record.bytes);
        t->bytes = std::move(record.bytes);
        e->has_bytes = record.hasBytes;
        t->data = std::move(record.data);
        t->error = std::move(record.error);
        t->mode = std::move(record.mode);
        t->what = std::move(record.what);
        t->cmd = std::move(record.cmd);
        e->ok = record.ok;
        e->spurious = record.spurious;
        if (record.changed) e->changed = *record.changed;
        e->fh = record.fh;
        e->offset = record.offset.value_or(-1);
        e->result = record.result;
        e->pid = record.pid > 0 ? record.pid : -1;
        if (record.kind == capture::TraceEventKind::Divergence) {
            e->step = record.step;
            e->line = record.line;
            t->expected = std::move(record.expected);
            t->got = std::move(record.got);
        }
    }
    t->json = std::move(line);
}

void pointAt(const EventTexts &t, wlcsim_tb_event *e) {
    e->ev = t.ev.c_str();
    e->attr = t.attr.c_str();
    e->path = t.path.c_str();
    e->hex = t.hex.c_str();
    e->bytes = reinterpret_cast<const uint8_t *>(t.bytes.data());
    e->n_bytes = t.bytes.size();
    e->data = t.data.c_str();
    e->error = t.error.c_str();
    e->mode = t.mode.c_str();
    e->what = t.what.c_str();
    e->cmd = t.cmd.c_str();
    e->expected = t.expected.c_str();
    e->got = t.got.c_str();
    e->json = t.json.c_str();
}

bool matches(const std::string &line, const std::string &ev, const std::string &attr) {
    capture::TraceRecord record;
    return capture::parseTraceRecord(line, &record) && record.ev == ev &&
           (attr.empty() || record.attr == attr);
}

// Appends what the file at @p path holds past @p *offset.
void readMore(const std::string &path, off_t *offset, std::string *out) {
    if (path.empty()) return;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[8192];
    for (;;) {
        ssize_t n = pread(fd, buffer, sizeof buffer, *offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out->append(buffer, static_cast<size_t>(n));
        *offset += n;
    }
    close(fd);
}

// The trace of @p tb as far as wlcsim has finished writing it: while it
// runs, a last line without its line end is still being written, and is
// left for a later read, so that a mark never counts half a line that a
// later read would then skip. Once it has ended, such a line is its last.
bool readLiveTrace(const wlcsim_tb *tb, std::string *text) {
    const bool gone = ended(tb);
    if (!readFile(tb->tracePath, text)) return false;
    if (!gone) {
        const size_t end = text->rfind('\n');
        text->erase(end == std::string::npos ? 0 : end + 1);
    }
    return true;
}

}  // namespace

struct wlcsim_tb_trace {
    std::vector<EventTexts> texts;
    std::vector<wlcsim_tb_event> events;
};

namespace {

// The lines of @p text from line @p from_mark on, decoded; lines before the
// mark are left out before they are decoded.
wlcsim_tb_trace *fromMark(const std::string &text, size_t from_mark) {
    size_t start = 0;
    for (size_t skipped = 0; skipped < from_mark && start < text.size(); ++skipped) {
        const size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return wlcsim_tb_trace_parse(text.data() + start, text.size() - start);
}

}  // namespace

extern "C" {

struct wlcsim_tb_trace *wlcsim_tb_trace_parse(const char *text, size_t length) {
    if (text == nullptr && length != 0) {
        errno = EINVAL;
        return nullptr;
    }
    try {
        auto *trace = new wlcsim_tb_trace;
        const std::string all = text != nullptr ? std::string(text, length) : std::string();
        trace->texts.reserve(lineCount(all));
        trace->events.reserve(trace->texts.capacity());
        forEachLine(all, [trace](std::string line) {
            trace->texts.emplace_back();
            trace->events.emplace_back();
            decode(std::move(line), &trace->texts.back(), &trace->events.back());
        });
        // The texts stay where they are from here on.
        for (size_t i = 0; i < trace->events.size(); ++i)
            pointAt(trace->texts[i], &trace->events[i]);
        return trace;
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return nullptr;
    }
}

struct wlcsim_tb_trace *wlcsim_tb_trace_read_file(const char *path, size_t from_mark) {
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::string text;
    if (!readFile(path, &text)) return nullptr;
    return fromMark(text, from_mark);
}

struct wlcsim_tb_trace *wlcsim_tb_trace_read(const struct wlcsim_tb *tb, size_t from_mark) {
    if (tb == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (tb->tracePath.empty()) {
        fail(tb, ENOTCONN, "no simulator is started");
        return nullptr;
    }
    std::string text;
    if (!readLiveTrace(tb, &text)) {
        const int error = errno;
        fail(tb, error, "cannot read the trace " + tb->tracePath + ": " + strerror(error));
        return nullptr;
    }
    return fromMark(text, from_mark);
}

size_t wlcsim_tb_trace_count(const struct wlcsim_tb_trace *trace) {
    return trace != nullptr ? trace->events.size() : 0;
}

const struct wlcsim_tb_event *wlcsim_tb_trace_event(const struct wlcsim_tb_trace *trace, size_t index) {
    return trace != nullptr && index < trace->events.size() ? &trace->events[index] : nullptr;
}

void wlcsim_tb_trace_free(struct wlcsim_tb_trace *trace) { delete trace; }

size_t wlcsim_tb_trace_mark(const struct wlcsim_tb *tb) {
    std::string text;
    return tb != nullptr && !tb->tracePath.empty() && readLiveTrace(tb, &text) ? lineCount(text) : 0;
}

int wlcsim_tb_wait_for(const struct wlcsim_tb *tb, const char *ev, const char *attr, size_t from_mark,
                       int timeout_ms, size_t *line) {
    if (tb == nullptr || ev == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const std::string kind = ev, attribute = attr != nullptr ? attr : "";
    std::string what = "no \"" + kind + "\" event";
    if (!attribute.empty()) what += " on " + attribute;
    what += " in the trace";
    const long long deadline = nowMs() + timeout_ms;
    // The trace only grows: each round reads what it gained and looks at
    // its complete lines; a line still being written waits for its end.
    off_t offset = 0;
    std::string pending;
    size_t index = 0;
    auto found = [&](const std::string &text) {
        const bool hit = index >= from_mark && matches(text, kind, attribute);
        if (hit && line != nullptr) *line = index;
        ++index;
        return hit;
    };
    for (;;) {
        // Whether wlcsim still runs is asked before the trace is read, so
        // that an event it traced just before it ended is still found.
        const bool gone = ended(tb);
        readMore(tb->tracePath, &offset, &pending);
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (found(pending.substr(start, end - start))) return 0;
        }
        pending.erase(0, start);
        if (gone) {
            if (!pending.empty() && found(pending)) return 0;
            const std::string log = trimmedEnd(tb->dir.empty() ? tb->lastLog : slurp(tb->logPath));
            fail(tb, ESRCH, what + ": wlcsim ended first" + (log.empty() ? "" : ": " + log));
            return -1;
        }
        if (nowMs() >= deadline) {
            fail(tb, ETIMEDOUT, what + " within " + std::to_string(timeout_ms) + " ms");
            return -1;
        }
        sleepMs(2);
    }
}

}  // extern "C"
