// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Timed events of a Chrome trace put in their written order without
// holding them all: they are gathered in runs of a bounded size, each run
// sorted and written to an unlinked temporary file, and the runs merged
// when the session ends. A session that fits in one run never touches
// the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wlctimeline {

struct TimedEvent {
    double ts = 0;         // microseconds from the session's start
    bool instant = false;  // slices come before instant events of the same time
    int tid = 0;
    long long startNs = 0;  // a slice's start
    long long durNs = 0;    // a slice's duration as made; a longer slice first
    int phase = 0;          // slices of steps (0) before slices of requests (1)
    uint64_t seq = 0;       // the order the events were made in, within their phase
    std::string name;
    std::string args;  // JSON text
};

// The order events are written in: by time, then as above.
bool writtenBefore(const TimedEvent &a, const TimedEvent &b);

// An unlinked temporary file in $TMPDIR (or /tmp), open for reading and
// writing; -1 with errno set when none can be made.
int unlinkedTempFile();

class EventSpool {
public:
    // At most this many events are held at once.
    static constexpr size_t kRun = 1 << 16;

    explicit EventSpool(size_t run = kRun);
    ~EventSpool();
    EventSpool(const EventSpool &) = delete;
    EventSpool &operator=(const EventSpool &) = delete;

    // Throws std::runtime_error when the temporary file cannot be made or
    // written.
    void add(TimedEvent &&event);
    // Hands every event on in written order, then starts afresh.
    void drain(const std::function<void(const TimedEvent &)> &onEvent);

private:
    void flush();

    size_t run_;
    std::vector<TimedEvent> held_;
    int fd_ = -1;
    std::vector<std::pair<uint64_t, uint64_t>> runs_;  // offset and length in the file
    uint64_t end_ = 0;
};

}  // namespace wlctimeline
