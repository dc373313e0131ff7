// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "poll_registry.h"

namespace wlcsim {

// Keeps the open files by id and owns the poll handles waiting on them. A handle given to arm is
// destroyed exactly once: at once, or later by wake, dropPollers, remove, a newer arm or the
// destructor. Whether a file has changed depends only on its seen counter against the attribute's,
// which markRead levels.
PollRegistry::PollRegistry(HandleFn notify, HandleFn destroy)
    : notify_(std::move(notify)), destroy_(std::move(destroy)) {}

PollRegistry::~PollRegistry() {
    for (auto &entry : files_)
        if (entry.second.pollHandle) destroy_(entry.second.pollHandle);
}

// Ids count up from 1 and are not reused. Map nodes do not move, so the reference survives later
// adds until remove erases the entry.
OpenFile &PollRegistry::add(FileKind kind, Attribute *attr, const std::string &path) {
    OpenFile file;
    file.id = nextId_++;
    file.kind = kind;
    file.attr = attr;
    file.path = path;
    return files_.emplace(file.id, file).first->second;
}

OpenFile *PollRegistry::get(uint64_t id) {
    auto it = files_.find(id);
    return it == files_.end() ? nullptr : &it->second;
}

void PollRegistry::remove(uint64_t id) {
    auto it = files_.find(id);
    if (it == files_.end()) return;
    if (it->second.pollHandle) destroy_(it->second.pollHandle);
    files_.erase(it);
}

void PollRegistry::markRead(OpenFile &file) {
    if (file.attr) file.seen = file.attr->counter;
}

bool PollRegistry::changed(const OpenFile &file) { return file.attr && file.seen != file.attr->counter; }

// A null handle leaves the stored one waiting. With seen 3 and counter 4 the new handle is
// destroyed without a notify; with both at 4 it is kept.
void PollRegistry::arm(OpenFile &file, void *handle) {
    if (!handle) return;
    if (file.pollHandle) destroy_(file.pollHandle);
    file.pollHandle = nullptr;
    if (changed(file) || !file.attr)
        destroy_(handle);
    else
        file.pollHandle = handle;
}

void PollRegistry::dismiss(void *handle) {
    if (handle) destroy_(handle);
}

std::vector<uint64_t> PollRegistry::dropPollers(const std::function<bool(const OpenFile &)> &gone) {
    std::vector<uint64_t> dropped;
    for (auto &entry : files_) {
        OpenFile &file = entry.second;
        if (!file.pollHandle || !gone(file)) continue;
        destroy_(file.pollHandle);
        file.pollHandle = nullptr;
        dropped.push_back(file.id);
    }
    return dropped;
}

// Each wake uses up the handle, so a file needs another arm before it can be woken again. seen is
// left alone, so the file still polls as changed until markRead.
std::vector<uint64_t> PollRegistry::wake(const Attribute &attr) {
    std::vector<uint64_t> woken;
    for (auto &entry : files_) {
        OpenFile &file = entry.second;
        if (file.attr != &attr || !file.pollHandle) continue;
        notify_(file.pollHandle);
        destroy_(file.pollHandle);
        file.pollHandle = nullptr;
        woken.push_back(file.id);
    }
    return woken;
}

}  // namespace wlcsim
