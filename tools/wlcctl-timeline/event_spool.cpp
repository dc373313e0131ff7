// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "event_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <queue>
#include <stdexcept>
#include <unistd.h>

namespace wlctimeline {

// The order in which the events leave the spool, used both to sort a run and to merge the runs. At
// one moment slices come before instants, and instants go by sequence alone.
bool writtenBefore(const TimedEvent &a, const TimedEvent &b) {
    if (a.ts != b.ts) return a.ts < b.ts;
    if (a.instant != b.instant) return !a.instant;
    if (a.instant) return a.seq < b.seq;
    if (a.tid != b.tid) return a.tid < b.tid;
    // Needed although ts was compared: two different starts may round to the same double.
    if (a.startNs != b.startNs) return a.startNs < b.startNs;
    // The longer slice first, so that an enclosing slice is seen before those inside it.
    if (a.durNs != b.durNs) return a.durNs > b.durNs;
    if (a.phase != b.phase) return a.phase < b.phase;
    return a.seq < b.seq;
}

// Returns -1 with errno set on failure. The name is removed at once, so the space is freed when
// the descriptor closes, even if the process dies. An empty TMPDIR counts as unset.
int unlinkedTempFile() {
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/wlcctl-timeline-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
    return fd;
}

namespace {

// Reads errno, so it must follow the failed call with nothing between that could change it.
[[noreturn]] void fail(const char *what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Uses the machine's own byte order, which suffices because the same process reads the file back.
void putNumber(std::string &out, uint64_t value) { out.append(reinterpret_cast<const char *>(&value), 8); }

void putText(std::string &out, const std::string &text) {
    putNumber(out, text.size());
    out += text;
}

// RunReader::next reads the fields in this same order, so change both together. Seven numbers and
// two text lengths take 72 bytes; a name of 4 bytes and arguments of 2 make it 78.
void encode(std::string &out, const TimedEvent &e) {
    uint64_t ts;
    static_assert(sizeof ts == sizeof e.ts, "a double is 8 bytes");
    // Copies the bits of the double, so the value read back compares exactly as it did when the
    // run was sorted.
    std::memcpy(&ts, &e.ts, sizeof ts);
    putNumber(out, ts);
    putNumber(out, e.instant);
    putNumber(out, static_cast<uint64_t>(static_cast<int64_t>(e.tid)));
    putNumber(out, static_cast<uint64_t>(e.startNs));
    putNumber(out, static_cast<uint64_t>(e.durNs));
    putNumber(out, static_cast<uint64_t>(e.phase));
    putNumber(out, e.seq);
    putText(out, e.name);
    putText(out, e.args);
}

// One sorted run read back a block at a time.
class RunReader {
public:
    RunReader(int fd, uint64_t offset, uint64_t length) : fd_(fd), offset_(offset), left_(length) {}

    // The next event of the run, false at its end.
    bool next(TimedEvent *e) {
        // The run is over only when the file part is read and the buffer is used up; events may
        // still wait in the buffer when left_ is 0.
        if (left_ == 0 && pos_ == buf_.size()) return false;
        uint64_t ts = number();
        std::memcpy(&e->ts, &ts, sizeof ts);
        e->instant = number() != 0;
        e->tid = static_cast<int>(static_cast<int64_t>(number()));
        e->startNs = static_cast<long long>(number());
        e->durNs = static_cast<long long>(number());
        e->phase = static_cast<int>(number());
        e->seq = number();
        text(&e->name);
        text(&e->args);
        return true;
    }

private:
    // Makes at least n unread bytes available from pos_ on, first dropping those already used.
    void need(size_t n) {
        if (buf_.size() - pos_ >= n) return;
        buf_.erase(0, pos_);
        pos_ = 0;
        while (buf_.size() < n) {
            // Reads 64 KiB or more at a time but never past the end of the run, where the next run
            // begins.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, std::max<size_t>(n, 65536)));
            if (want == 0) throw std::runtime_error("a temporary file ended early");
            const size_t had = buf_.size();
            buf_.resize(had + want);
            // Reads at its own offset, so that many readers can share one descriptor.
            const ssize_t got = pread(fd_, &buf_[had], want, static_cast<off_t>(offset_));
            if (got <= 0) {
                if (got < 0 && errno == EINTR) {
                    // Takes back the room added for bytes that never came, or they would count as
                    // data on the next try.
                    buf_.resize(had);
                    continue;
                }
                // An early end of file sets no errno, so one is set for the message.
                if (got == 0) errno = EIO;
                fail("cannot read a temporary file");
            }
            buf_.resize(had + static_cast<size_t>(got));
            offset_ += static_cast<uint64_t>(got);
            left_ -= static_cast<uint64_t>(got);
        }
    }
    uint64_t number() {
        need(8);
        uint64_t value;
        std::memcpy(&value, &buf_[pos_], 8);
        pos_ += 8;
        return value;
    }
    void text(std::string *out) {
        const uint64_t n = number();
        need(static_cast<size_t>(n));
        out->assign(buf_, pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
    }

    int fd_;
    uint64_t offset_, left_;
    std::string buf_;
    size_t pos_ = 0;
};

}  // namespace

EventSpool::EventSpool(size_t run) : run_(run) {}

EventSpool::~EventSpool() {
    if (fd_ >= 0) close(fd_);
}

void EventSpool::add(TimedEvent &&event) {
    held_.push_back(std::move(event));
    if (held_.size() >= run_) flush();
}

void EventSpool::flush() {
    // Also covers drain() called right after a full run went out, when nothing is held.
    if (held_.empty()) return;
    // The file is made only once a run fills up, so a small capture never touches the disk.
    if (fd_ < 0) {
        fd_ = unlinkedTempFile();
        if (fd_ < 0) fail("cannot create a temporary file");
    }
    std::sort(held_.begin(), held_.end(), writtenBefore);
    std::string block;
    const uint64_t start = end_;
    auto write = [&] {
        size_t done = 0;
        // A write may take only part of the block; end_ moves along with it, so the rest goes
        // where it stopped.
        while (done < block.size()) {
            const ssize_t n = pwrite(fd_, block.data() + done, block.size() - done, static_cast<off_t>(end_));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("cannot write a temporary file");
            done += static_cast<size_t>(n);
            end_ += static_cast<uint64_t>(n);
        }
        block.clear();
    };
    for (const TimedEvent &e : held_) {
        encode(block, e);
        // Writing in blocks of about 1 MiB keeps the encoded copy of the run small.
        if (block.size() >= (1 << 20)) write();
    }
    write();
    runs_.push_back({start, end_ - start});
    held_.clear();
}

// Hands out all events in the order of writtenBefore and leaves the spool empty for further use.
// With runs on disk it merges them, holding one event and a buffer for each; the event passed on
// is valid only during the call.
void EventSpool::drain(const std::function<void(const TimedEvent &)> &onEvent) {
    if (runs_.empty()) {
        std::sort(held_.begin(), held_.end(), writtenBefore);
        for (const TimedEvent &e : held_)
            onEvent(e);
        held_.clear();
        return;
    }
    flush();
    std::vector<RunReader> readers;
    readers.reserve(runs_.size());
    for (const auto &run : runs_)
        readers.emplace_back(fd_, run.first, run.second);
    std::vector<TimedEvent> heads(readers.size());
    // The queue puts its greatest element on top, so the arguments are swapped to bring the
    // earliest event there.
    auto later = [&](size_t a, size_t b) { return writtenBefore(heads[b], heads[a]); };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> queue(later);
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i].next(&heads[i])) queue.push(i);
    while (!queue.empty()) {
        const size_t i = queue.top();
        // The index must leave the queue before its head is replaced, because the queue compares
        // through heads.
        queue.pop();
        onEvent(heads[i]);
        if (readers[i].next(&heads[i])) queue.push(i);
    }
    runs_.clear();
    end_ = 0;
    if (ftruncate(fd_, 0) != 0) fail("cannot empty a temporary file");
}

}  // namespace wlctimeline
