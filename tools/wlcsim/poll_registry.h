// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Open files and their poll bookkeeping: each open file remembers the change
// counter it last read ("seen") and at most one waiting poll handle, which is
// woken when its attribute changes.
#ifndef WLCSIM_POLL_REGISTRY_H
#define WLCSIM_POLL_REGISTRY_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "attr_store.h"

namespace wlcsim {

enum class FileKind { Attribute, ControlCommand, ControlState };

struct OpenFile {
    uint64_t id = 0;
    FileKind kind = FileKind::Attribute;
    Attribute *attr = nullptr;  // for FileKind::Attribute
    std::string path;           // relative to the mount point
    uint64_t seen = 0;          // 0 until the first read: a fresh open polls as changed
    void *pollHandle = nullptr;
    std::string snapshot;    // control/state text, taken at open
    uint64_t bindEpoch = 0;  // the driver binding it was opened under
};

class PollRegistry {
public:
    // How a stored poll handle is woken and how it is released; the FUSE glue
    // passes fuse_notify_poll and fuse_pollhandle_destroy.
    using HandleFn = std::function<void(void *)>;

    PollRegistry(HandleFn notify, HandleFn destroy);
    ~PollRegistry();

    OpenFile &add(FileKind kind, Attribute *attr, const std::string &path);
    OpenFile *get(uint64_t id);
    void remove(uint64_t id);

    // A read brings the file up to date with its attribute.
    static void markRead(OpenFile &file);
    static bool changed(const OpenFile &file);

    // Keep `handle` to wake later (replacing an older one), or release it at
    // once when the file has already changed.
    void arm(OpenFile &file, void *handle);
    // Release a poll handle that is not kept (the file can never change
    // again, or nothing wakes a poll on it).
    void dismiss(void *handle);
    // Drop the waiting pollers of the files that `gone` picks, without a
    // wake; returns the ids of those files.
    std::vector<uint64_t> dropPollers(const std::function<bool(const OpenFile &)> &gone);

    // Wake every waiting poller of `attr`; returns the ids of the files woken.
    std::vector<uint64_t> wake(const Attribute &attr);

private:
    std::map<uint64_t, OpenFile> files_;
    uint64_t nextId_ = 1;
    HandleFn notify_;
    HandleFn destroy_;
};

}  // namespace wlcsim

#endif
