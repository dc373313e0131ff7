// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The test bed's temporary directories: made with their owner lock, removed
// with their mount, and found again when their owner died.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core.h"

namespace wlcsim_tb_core {

namespace {

constexpr char kDirectoryPrefix[] = "wlcsim-testbed-";
constexpr char kOwnerLock[] = "owner.lock";
// The files a test bed puts in its directory, besides the mount point.
const char *const kDirectoryFiles[] = {"trace.jsonl", "wlcsim.log", "scenario.json", kOwnerLock};

// True when @p path is a mount point in /proc/self/mounts (a mount whose
// simulator died cannot be stat'ed, so it is looked up by name).
bool mounted(const std::string &path) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        if (point == path) return true;
    }
    return false;
}

// Detaches the mount at @p path: umount2 where allowed (root), else
// fusermount3, which a user may run on their own FUSE mounts.
void lazyUnmount(const std::string &path) {
    if (!mounted(path) || umount2(path.c_str(), MNT_DETACH) == 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("fusermount3", "fusermount3", "-u", "-z", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
}

}  // namespace

std::string temporaryBase() {
    const char *base = getenv("TMPDIR");
    return base == nullptr || *base == '\0' ? "/tmp" : base;
}

bool removeDirectory(const std::string &dir) {
    const std::string mount = dir + "/mnt";
    lazyUnmount(mount);
    rmdir(mount.c_str());
    for (const char *name : kDirectoryFiles)
        unlink((dir + "/" + name).c_str());
    return rmdir(dir.c_str()) == 0;
}

std::vector<std::string> removeStaleDirectories(const std::string &base) {
    std::vector<std::string> removed;
    DIR *listing = opendir(base.c_str());
    if (listing == nullptr) return removed;
    while (const struct dirent *entry = readdir(listing)) {
        if (strncmp(entry->d_name, kDirectoryPrefix, sizeof kDirectoryPrefix - 1) != 0) continue;
        const std::string dir = base + "/" + entry->d_name;
        struct stat info;
        if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
            continue;
        }
        // No lock file: made by an older test bed, or being made right now.
        int lock = open((dir + "/" + kOwnerLock).c_str(), O_RDONLY | O_CLOEXEC);
        if (lock < 0) continue;
        if (flock(lock, LOCK_EX | LOCK_NB) == 0 && removeDirectory(dir)) removed.push_back(dir);
        close(lock);
    }
    closedir(listing);
    return removed;
}

// The lock file gets its name only once it is locked, so no other test bed
// ever sees it free while this one lives.
std::string temporaryDirectory(const std::string &base, int *lock) {
    std::string pattern = base + "/" + kDirectoryPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    const std::string unnamed = pattern + "/" + kOwnerLock + ".new";
    *lock = open(unnamed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (*lock < 0 || flock(*lock, LOCK_EX) != 0 ||
        rename(unnamed.c_str(), (pattern + "/" + kOwnerLock).c_str()) != 0) {
        int error = errno;
        if (*lock >= 0) close(*lock);
        *lock = -1;
        unlink(unnamed.c_str());
        rmdir(pattern.c_str());
        errno = error;
        return "";
    }
    return pattern;
}

}  // namespace wlcsim_tb_core

using namespace wlcsim_tb_core;

extern "C" {

size_t wlcsim_tb_remove_stale_directories(const char *base, void (*removed)(const char *dir, void *context),
                                          void *context) {
    try {
        const std::vector<std::string> dirs =
            removeStaleDirectories(base != nullptr && *base != '\0' ? base : temporaryBase());
        if (removed != nullptr) {
            for (const std::string &dir : dirs)
                removed(dir.c_str(), context);
        }
        return dirs.size();
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return 0;
    }
}

}  // extern "C"
