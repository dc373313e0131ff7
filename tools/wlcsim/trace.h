// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// JSON-lines trace of every access and driver event, stamped with
// CLOCK_MONOTONIC so that it lines up with the library's own pacing clock.
#ifndef WLCSIM_TRACE_H
#define WLCSIM_TRACE_H

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wlcsim {

using TraceEvent = nlohmann::ordered_json;

class Trace {
public:
    ~Trace();

    // Opens (appends to) `path`; returns false and fills `error` on failure.
    bool open(const std::string &path, std::string *error);

    // A new event of kind `ev` with its timestamp; fill it and emit it.
    static TraceEvent event(const char *ev);
    // The same, stamped `tsNs` (a time taken earlier with monotonicNs()).
    static TraceEvent event(const char *ev, long long tsNs);
    // Adds "hex" and, when all bytes are printable text, "data".
    static void addBytes(TraceEvent &e, const std::string &bytes);

    // Writes the event as one line with one write call.
    void emit(const TraceEvent &e);

    // Between hold() and emitBeforeHeld(e), events are kept back; then e is
    // written first and the kept events after it.
    void hold() { holding_ = true; }
    void emitBeforeHeld(const TraceEvent &e);

    static long long monotonicNs();

    // Events that could not be written: the first failed or short write
    // (a full file system) ends the trace, cut back to whole lines, and
    // every event after it is only counted. 0 while all went well.
    size_t errors() const;
    // What went wrong with the first ("No space left on device").
    std::string firstError() const;

    // The process whose file operation the current thread serves (as FUSE
    // gives it; 0 when unknown). Events made on this thread carry it as "pid".
    static void setCallerPid(int pid);

private:
    void writeLine(const TraceEvent &e);

    int fd_ = -1;
    mutable std::mutex writeMutex_;  // the write, and the error record
    size_t errors_ = 0;
    std::string firstError_;
    bool holding_ = false;
    std::vector<TraceEvent> held_;
};

}  // namespace wlcsim

#endif
