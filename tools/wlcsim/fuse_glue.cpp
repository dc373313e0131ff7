// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "fuse_glue.h"

#include <cerrno>

#include "simulator.h"

namespace wlcsim {

namespace {

Simulator &sim() {
    // The kernel names the calling process of each request (0 when it has
    // none, as for a release sent after the process went away).
    Trace::setCallerPid(static_cast<int>(fuse_get_context()->pid));
    return *static_cast<Simulator *>(fuse_get_context()->private_data);
}

void *opInit(struct fuse_conn_info *conn, struct fuse_config *cfg) {
    (void)conn;
    // Every access must reach the simulator, as it reaches the driver on
    // sysfs: no attribute, entry or page caching.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->auto_cache = 0;
    cfg->use_ino = 0;
    return fuse_get_context()->private_data;
}

int opGetattr(const char *path, struct stat *st, struct fuse_file_info *) { return sim().getattr(path, st); }

int opReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
              enum fuse_readdir_flags) {
    std::vector<std::string> names;
    int r = sim().readdir(path, &names);
    if (r < 0) return r;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const std::string &n : names)
        fill(buf, n.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int opOpen(const char *path, struct fuse_file_info *fi) {
    uint64_t fh = 0;
    int r = sim().open(path, fi->flags, &fh);
    if (r < 0) return r;
    fi->fh = fh;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    fi->nonseekable = 0;
    return 0;
}

int opCreate(const char *, mode_t, struct fuse_file_info *) {
    // sysfs directories cannot hold new files.
    return -EACCES;
}

int opRead(const char *, char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    return sim().read(fi->fh, buf, size, offset);
}

int opWrite(const char *, const char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    return sim().write(fi->fh, buf, size, offset);
}

int opTruncate(const char *, off_t, struct fuse_file_info *) {
    // O_TRUNC of an attribute (as fopen "w" asks) changes nothing on sysfs.
    return 0;
}

int opPoll(const char *, struct fuse_file_info *fi, struct fuse_pollhandle *ph, unsigned *revents) {
    return sim().poll(fi->fh, ph, revents);
}

int opRelease(const char *, struct fuse_file_info *fi) {
    sim().release(fi->fh);
    return 0;
}

struct fuse_operations makeOperations() {
    struct fuse_operations ops = {};
    ops.init = opInit;
    ops.getattr = opGetattr;
    ops.readdir = opReaddir;
    ops.open = opOpen;
    ops.create = opCreate;
    ops.read = opRead;
    ops.write = opWrite;
    ops.truncate = opTruncate;
    ops.poll = opPoll;
    ops.release = opRelease;
    return ops;
}

}  // namespace

const struct fuse_operations *fuseOperations() {
    static const struct fuse_operations ops = makeOperations();
    return &ops;
}

void notifyPollHandle(void *handle) { fuse_notify_poll(static_cast<struct fuse_pollhandle *>(handle)); }

void destroyPollHandle(void *handle) {
    fuse_pollhandle_destroy(static_cast<struct fuse_pollhandle *>(handle));
}

}  // namespace wlcsim
