// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// A driver directory whose rxlen never answers: a FUSE file system (run in
// the foreground, several threads) with txdone and rxdone reading "0\n" and
// an rxlen whose first read blocks in this process until "release" is
// written (or a minute has passed). A process reading it is then stuck in
// the kernel: once the read has reached this process, not even SIGKILL ends
// it before the answer comes (state D), as with a driver stuck in its show
// function.
//
// usage: stuck_fs MOUNTPOINT (fusermount3 -u MOUNTPOINT ends it)
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex gMutex;
std::condition_variable gReleased;
bool gRelease = false;
bool gBlockedOnce = false;

std::string text(const std::string &path) {
    if (path == "/txdone" || path == "/rxdone") return "0\n";
    if (path == "/rxlen") return "19\n";
    return "";
}

bool known(const std::string &path) {
    return path == "/txdone" || path == "/rxdone" || path == "/rxlen" || path == "/release";
}

int getattrOf(const char *path, struct stat *st, struct fuse_file_info *) {
    std::memset(st, 0, sizeof *st);
    const std::string name = path;
    if (name == "/") {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (!known(name)) return -ENOENT;
    st->st_mode = S_IFREG | (name == "/release" ? 0200 : 0444);
    st->st_nlink = 1;
    st->st_size = 4096;
    return 0;
}

int readdirOf(const char *, void *buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
              enum fuse_readdir_flags) {
    for (const char *name : {".", "..", "txdone", "rxdone", "rxlen", "release"})
        fill(buffer, name, nullptr, 0, static_cast<enum fuse_fill_dir_flags>(0));
    return 0;
}

int openOf(const char *path, struct fuse_file_info *info) {
    if (!known(path)) return -ENOENT;
    info->direct_io = 1;
    return 0;
}

int readOf(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *) {
    const std::string name = path;
    if (name == "/rxlen") {
        std::unique_lock<std::mutex> lock(gMutex);
        if (!gBlockedOnce) {
            gBlockedOnce = true;
            gReleased.wait_for(lock, std::chrono::minutes(1), [] { return gRelease; });
        }
    }
    const std::string content = text(name);
    if (offset >= static_cast<off_t>(content.size())) return 0;
    const size_t n = std::min(size, content.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, content.data() + offset, n);
    return static_cast<int>(n);
}

int writeOf(const char *path, const char *, size_t size, off_t, struct fuse_file_info *) {
    if (std::string(path) != "/release") return -EACCES;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gRelease = true;
    }
    gReleased.notify_all();
    return static_cast<int>(size);
}

int truncateOf(const char *, off_t, struct fuse_file_info *) { return 0; }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 64;
    struct fuse_operations operations = {};
    operations.getattr = getattrOf;
    operations.readdir = readdirOf;
    operations.open = openOf;
    operations.read = readOf;
    operations.write = writeOf;
    operations.truncate = truncateOf;
    char *args[] = {argv[0], const_cast<char *>("-f"), argv[1], nullptr};
    return fuse_main(3, args, &operations, nullptr);
}
