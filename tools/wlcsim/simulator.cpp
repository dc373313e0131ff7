// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "simulator.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace wlcsim {

namespace {

const char *kControlCommand = "control/ctl";
const char *kControlState = "control/state";

std::string relative(const std::string &path) {
    size_t start = path.find_first_not_of('/');
    return start == std::string::npos ? std::string() : path.substr(start);
}

const char *modeName(int flags) {
    switch (flags & O_ACCMODE) {
    case O_WRONLY: return "w";
    case O_RDWR: return "rw";
    default: return "r";
    }
}

}  // namespace

Simulator::Simulator(PollRegistry::HandleFn notify, PollRegistry::HandleFn destroy)
    : scheduler_(lock_),
      driver_(store_, faults_, script_, scheduler_, trace_),
      registry_(std::move(notify), std::move(destroy)),
      timed_(scheduler_, [this](const std::string &command) { runCommandLocked(command, true); }),
      replay_(store_, driver_, scheduler_, trace_) {
    store_.setChangeHook([this](Attribute &a, bool spurious) { onChange(a, spurious); });
}

Simulator::~Simulator() { scheduler_.stop(); }

bool Simulator::isAttrName(const std::string &name, void *self) {
    return static_cast<Simulator *>(self)->store_.byName(name) != nullptr;
}

std::string Simulator::configure(const Settings &settings) {
    std::lock_guard<std::mutex> g(lock_);
    settings_ = settings;
    std::string err = applySettingsLocked(settings_);
    return err.empty() ? checkScriptLocked() : err;
}

std::string Simulator::applySettingsLocked(const Settings &s) {
    driver_.reset();
    bind_.reset();
    store_.loadDefaults();
    for (const auto &v : s.values)
        store_.set(*store_.byName(v.first), v.second);
    faults_ = Faults();
    for (const std::string &m : s.missing)
        faults_.missing.insert(m);
    for (const std::string &cmd : s.faults) {
        std::vector<std::string> words;
        size_t pos = 0;
        while (pos < cmd.size()) {
            size_t start = cmd.find_first_not_of(" \t", pos);
            if (start == std::string::npos) break;
            size_t end = cmd.find_first_of(" \t", start);
            words.push_back(cmd.substr(start, end == std::string::npos ? std::string::npos : end - start));
            pos = end == std::string::npos ? cmd.size() : end;
        }
        std::string err = setFault(faults_, words, &Simulator::isAttrName, this);
        if (!err.empty()) return "fault \"" + cmd + "\": " + err;
    }
    driver_.txdoneDelayMs = s.txdoneDelayMs;
    driver_.rxdoneDelayMs = s.rxdoneDelayMs;
    script_ = PadScript();
    for (const auto &r : s.replies)
        script_.replies[r.first] = ReplyList(r.second);
    script_.authReplies = ReplyList(s.authReplies);
    // Timed commands given before are dropped; the scenario's start again.
    timed_.cancel();
    if (eventsStarted_) startScriptLocked();
    return "";
}

void Simulator::onChange(Attribute &attr, bool spurious) {
    TraceEvent e = Trace::event("change");
    e["attr"] = attr.name;
    Trace::addBytes(e, attr.value);
    e["counter"] = attr.counter;
    e["spurious"] = spurious;
    trace_.emit(e);
    if (isDoneFlag(attr) && (driver_.quirks.has(Quirk::NoNotify) || driver_.quirks.has(Quirk::PlainFilePoll)))
        return;
    for (uint64_t id : registry_.wake(attr)) {
        TraceEvent w = Trace::event("wake");
        w["path"] = attr.path();
        w["attr"] = attr.name;
        w["fh"] = id;
        trace_.emit(w);
    }
}

bool Simulator::present(const Attribute &attr) const {
    if (attr.name == "rxlen" && driver_.quirks.has(Quirk::MissingRxlen)) return false;
    return faults_.missing.count(attr.name) == 0 && bind_.visible(attr);
}

bool Simulator::dirExists(const std::string &rel) const {
    for (const std::string &d : AttrStore::directories())
        if (d == rel) return true;
    return false;
}

int Simulator::getattr(const std::string &path, struct stat *st) {
    std::lock_guard<std::mutex> g(lock_);
    const std::string rel = relative(path);
    *st = {};
    st->st_uid = getuid();
    st->st_gid = getgid();
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    st->st_atim = st->st_mtim = st->st_ctim = now;
    if (dirExists(rel)) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (rel == kControlCommand || rel == kControlState) {
        st->st_mode = S_IFREG | (rel == kControlCommand ? 0644 : 0444);
        st->st_nlink = 1;
        st->st_size = 4096;
        return 0;
    }
    Attribute *a = store_.byPath(rel);
    if (!a) return -ENOENT;
    int looked = 0;
    if (replay_.lookup(*a, &looked) == ReplayVerdict::Model) looked = present(*a) ? 0 : -ENOENT;
    if (looked < 0) {
        // For a missing attribute the lookup is the whole access: no open
        // follows, so this is the only trace of it.
        TraceEvent e = Trace::event("lookup");
        e["path"] = rel;
        e["attr"] = a->name;
        e["error"] = errnoName(-looked);
        trace_.emit(e);
        return looked;
    }
    st->st_mode = S_IFREG | a->mode;
    st->st_nlink = 1;
    st->st_size = 4096;
    return 0;
}

int Simulator::readdir(const std::string &path, std::vector<std::string> *names) {
    std::lock_guard<std::mutex> g(lock_);
    const std::string rel = relative(path);
    if (!dirExists(rel)) return -ENOENT;
    for (const std::string &d : AttrStore::directories()) {
        if (d.empty() || d.rfind(rel.empty() ? "" : rel + "/", 0) != 0) continue;
        std::string rest = rel.empty() ? d : d.substr(rel.size() + 1);
        if (!rest.empty() && rest.find('/') == std::string::npos) names->push_back(rest);
    }
    for (const Attribute &a : store_.all())
        if (a.dir == rel && present(a)) names->push_back(a.file);
    if (rel == "control") {
        names->push_back("ctl");
        names->push_back("state");
    }
    return 0;
}

int Simulator::open(const std::string &path, int flags, uint64_t *fh) {
    std::lock_guard<std::mutex> g(lock_);
    const std::string rel = relative(path);
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    if (rel == kControlCommand || rel == kControlState) {
        if (rel == kControlState && writing) return -EACCES;
        OpenFile &f = registry_.add(
            rel == kControlCommand ? FileKind::ControlCommand : FileKind::ControlState, nullptr, rel);
        if (f.kind == FileKind::ControlState) f.snapshot = stateJsonLocked();
        *fh = f.id;
        return 0;
    }
    TraceEvent e = Trace::event("open");
    e["path"] = rel;
    Attribute *a = store_.byPath(rel);
    int result = 0;
    const bool replayed =
        a && replay_.open(*a, modeName(flags), e["ts_ns"].get<long long>(), &result) != ReplayVerdict::Model;
    if (!replayed && (!a || !present(*a)))
        result = -ENOENT;
    else if (!replayed && writing && !a->writable)
        result = -EACCES;
    if (a) e["attr"] = a->name;
    e["mode"] = modeName(flags);
    if (result == 0) {
        OpenFile &f = registry_.add(FileKind::Attribute, a, rel);
        f.bindEpoch = bind_.epoch();
        *fh = f.id;
        e["fh"] = f.id;
    } else {
        e["error"] = errnoName(-result);
    }
    trace_.emit(e);
    if (result == 0 && bind_.take(BindState::Trigger::Open, *a)) unbindLocked("on-open " + a->name);
    return result;
}

int Simulator::read(uint64_t fh, char *buf, size_t size, off_t offset) {
    std::lock_guard<std::mutex> g(lock_);
    OpenFile *f = registry_.get(fh);
    if (!f) return -EBADF;
    const long long atNs = Trace::monotonicNs();
    std::string out;
    int result = 0;
    if (staleLocked(*f)) {
        result = -ENODEV;
    } else if (f->kind != FileKind::Attribute ||
               replay_.read(fh, *f->attr, size, atNs, &out, &result) == ReplayVerdict::Model) {
        std::string contents;
        if (f->kind == FileKind::ControlState)
            contents = f->snapshot;
        else if (f->kind == FileKind::Attribute)
            contents = driver_.show(*f->attr, offset == 0);
        if (contents.size() > 4096) contents.resize(4096);
        if (offset >= 0 && static_cast<size_t>(offset) < contents.size())
            out = contents.substr(static_cast<size_t>(offset), size);
        result = static_cast<int>(out.size());
    }
    std::copy(out.begin(), out.end(), buf);
    if (f->kind == FileKind::Attribute) {
        PollRegistry::markRead(*f);
        TraceEvent e = Trace::event("read", atNs);
        e["path"] = f->path;
        e["attr"] = f->attr->name;
        e["fh"] = f->id;
        e["offset"] = offset;
        e["size"] = size;
        Trace::addBytes(e, out);
        if (result < 0) e["error"] = errnoName(-result);
        trace_.emit(e);
    }
    return result;
}

int Simulator::write(uint64_t fh, const char *buf, size_t size, off_t offset) {
    std::lock_guard<std::mutex> g(lock_);
    OpenFile *f = registry_.get(fh);
    if (!f) return -EBADF;
    // One write call is one store; sysfs takes at most a page of it.
    const size_t taken = size > 4096 ? 4096 : size;
    const std::string data(buf, taken);
    if (f->kind == FileKind::ControlCommand) {
        size_t pos = 0;
        while (pos < data.size()) {
            size_t end = data.find('\n', pos);
            std::string line = data.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? data.size() : end + 1;
            std::string err = runCommandLocked(line);
            if (!err.empty()) return -EINVAL;
        }
        return static_cast<int>(taken);
    }
    if (f->kind != FileKind::Attribute) return -EACCES;
    // The write's own line goes before the events the store causes.
    TraceEvent e = Trace::event("write");
    e["path"] = f->path;
    e["attr"] = f->attr->name;
    e["fh"] = f->id;
    e["offset"] = offset;
    Trace::addBytes(e, data);
    int result = static_cast<int>(taken);
    const bool stale = staleLocked(*f);
    const ReplayVerdict verdict =
        stale ? ReplayVerdict::Refused
              : replay_.write(fh, *f->attr, data, e["ts_ns"].get<long long>(), &result);
    if (stale) {
        result = -ENODEV;
    } else if (verdict == ReplayVerdict::Model) {
        auto refused = faults_.refuse.find(f->attr->name);
        if (refused != faults_.refuse.end()) {
            result = -refused->second;
            faults_.used("refuse " + f->attr->name);
        } else {
            trace_.hold();
            result = driver_.store(*f->attr, data);
            if (result == 0) result = static_cast<int>(taken);
        }
    } else if (verdict == ReplayVerdict::Recorded && result >= 0) {
        // The recorded driver took it: its events follow the write's line.
        trace_.hold();
        driver_.playedStore(*f->attr, data);
    }
    if (result < 0)
        e["error"] = errnoName(-result);
    else
        e["result"] = result;
    trace_.emitBeforeHeld(e);
    return result;
}

int Simulator::poll(uint64_t fh, void *handle, unsigned *revents) {
    std::lock_guard<std::mutex> g(lock_);
    OpenFile *f = registry_.get(fh);
    if (!f) return -EBADF;
    // As sysfs: always readable and writable, plus PRI|ERR while the file has
    // not read the attribute's latest change, and at once for good once the
    // driver behind it has gone.
    unsigned events = POLLIN | POLLOUT | POLLRDNORM | POLLWRNORM;
    const long long atNs = Trace::monotonicNs();
    const bool stale = staleLocked(*f);
    int refused = 0;
    if (!stale && f->kind == FileKind::Attribute &&
        replay_.poll(fh, *f->attr, atNs, &refused) == ReplayVerdict::Refused)
        return refused;
    bool changed = PollRegistry::changed(*f);
    const bool flag = !stale && f->kind == FileKind::Attribute && isDoneFlag(*f->attr);
    if (flag && driver_.quirks.has(Quirk::PollAlways))
        changed = true;
    else if (flag && driver_.quirks.has(Quirk::PlainFilePoll))
        changed = false;
    else if (flag && driver_.quirks.has(Quirk::NoNotify))
        changed = f->seen == 0;  // only the event every new descriptor starts with
    if (changed || stale) events |= POLLPRI | POLLERR;
    *revents = events;
    // A plain file has nothing to wake a poll with.
    if (stale || (flag && driver_.quirks.has(Quirk::PlainFilePoll)))
        registry_.dismiss(handle);
    else
        registry_.arm(*f, handle);
    // A waiter is blocked on this file now: the kernel sends a poll with a
    // handle only for a wait that has to sleep.
    const bool waiterBlocked = f->kind == FileKind::Attribute && handle && !changed && !stale;
    if (f->kind == FileKind::Attribute) {
        TraceEvent e = Trace::event("poll", atNs);
        e["path"] = f->path;
        e["attr"] = f->attr->name;
        e["fh"] = f->id;
        e["changed"] = changed;
        if (stale) e["stale"] = true;
        e["revents"] = events;
        trace_.emit(e);
    }
    if (waiterBlocked && bind_.take(BindState::Trigger::Poll, *f->attr))
        unbindLocked("on-poll " + f->attr->name);
    return 0;
}

void Simulator::release(uint64_t fh) {
    std::lock_guard<std::mutex> g(lock_);
    OpenFile *f = registry_.get(fh);
    if (!f) return;
    replay_.release(fh);
    if (f->kind == FileKind::Attribute) {
        TraceEvent e = Trace::event("release");
        e["path"] = f->path;
        e["attr"] = f->attr->name;
        e["fh"] = f->id;
        trace_.emit(e);
    }
    registry_.remove(fh);
}

}  // namespace wlcsim
