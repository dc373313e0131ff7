// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "bytes.h"
#include "json_text.h"

namespace wlcsim {

namespace {

// Set by the FUSE glue before each operation; the scheduler's thread never
// sets it, so driver events of its own carry no pid.
thread_local int callerPid = 0;

}  // namespace

void Trace::setCallerPid(int pid) { callerPid = pid; }

Trace::~Trace() {
    if (fd_ >= 0) close(fd_);
}

bool Trace::open(const std::string &path, std::string *error) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

long long Trace::monotonicNs() {
    struct timespec ts = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

TraceEvent Trace::event(const char *ev) { return event(ev, monotonicNs()); }

TraceEvent Trace::event(const char *ev, long long tsNs) {
    TraceEvent e;
    e["ts_ns"] = tsNs;
    e["ev"] = ev;
    if (callerPid > 0) e["pid"] = callerPid;
    return e;
}

void Trace::addBytes(TraceEvent &e, const std::string &bytes) {
    e["hex"] = toHex(bytes);
    bool printable = true;
    for (unsigned char c : bytes)
        if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7F) printable = false;
    if (printable) e["data"] = bytes;
}

void Trace::emit(const TraceEvent &e) {
    if (holding_)
        held_.push_back(e);
    else
        writeLine(e);
}

void Trace::emitBeforeHeld(const TraceEvent &e) {
    holding_ = false;
    writeLine(e);
    for (const TraceEvent &h : held_)
        writeLine(h);
    held_.clear();
}

void Trace::writeLine(const TraceEvent &e) {
    if (fd_ < 0) return;
    std::string line = wlcjson::jsonText(e);
    line.push_back('\n');
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (errors_ > 0) {
        ++errors_;  // the trace was cut: a later line would leave a hole
        return;
    }
    const off_t end = lseek(fd_, 0, SEEK_END);
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = write(fd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            firstError_ = n < 0 ? strerror(errno) : "write wrote nothing";
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (written == line.size()) return;
    ++errors_;
    // A part of a line is taken back, so that the trace stays whole lines.
    if (written > 0 && (end < 0 || ftruncate(fd_, end) != 0))
        firstError_ += "; a partial line stays at the end";
    fprintf(stderr,
            "wlcsim: trace: %s; the trace ends here (later events are counted in "
            "control/state, not written)\n",
            firstError_.c_str());
}

size_t Trace::errors() const {
    std::lock_guard<std::mutex> lock(writeMutex_);
    return errors_;
}

std::string Trace::firstError() const {
    std::lock_guard<std::mutex> lock(writeMutex_);
    return firstError_;
}

}  // namespace wlcsim
