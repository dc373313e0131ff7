// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Inside the test bed core: the state of one test bed and the helpers its
// parts share. Nothing here is exported (see testbed_core.map).
#ifndef WLCSIM_TESTBED_CORE_INTERNAL_H
#define WLCSIM_TESTBED_CORE_INTERNAL_H

#include <string>
#include <sys/types.h>
#include <vector>

#include "wlcsim/testbed_core.h"

struct wlcsim_tb {
    std::string dir;  // TMPDIR/wlcsim-testbed-XXXXXX; empty when none is made
    std::string mount;
    std::string deviceDir;
    std::string powerSupplyDir;
    std::string batteryDir;
    std::string tracePath;
    std::string logPath;
    std::string lastLog;        // the log of the last run, kept by stop
    mutable std::string error;  // why the last failing call failed
    pid_t pid = -1;
    int lastStatus = -1;
    int ownerLock = -1;  // flock held on the directory's owner.lock
};

namespace wlcsim_tb_core {

long long nowMs();
void sleepMs(int ms);
// The whole file; false with errno when it cannot be read.
bool readFile(const std::string &path, std::string *out);
// The file, or "" when it cannot be read.
std::string slurp(const std::string &path);
// A malloc'ed copy (with a NUL after the last byte); NULL with ENOMEM.
char *copyOut(const std::string &text);
// Sets the test bed's error and errno, for a failing return.
void fail(const wlcsim_tb *tb, int error, const std::string &message);
// @p text without its trailing line ends and blanks.
std::string trimmedEnd(std::string text);
// True when the simulator has ended (or never ran); it is left to be reaped
// by stop.
bool ended(const wlcsim_tb *tb);

// Every test bed directory is TMPDIR/wlcsim-testbed-XXXXXX. Its owner holds
// an flock on its owner.lock for as long as it lives, so a directory whose
// lock is free was left by a process that died (a killed test run): the
// next test bed removes it, unmounting a simulator's mount that outlived
// its owner as well.
std::string temporaryBase();
// The directories it removed.
std::vector<std::string> removeStaleDirectories(const std::string &base);
// A fresh directory with its owner lock taken (@p lock); "" with errno.
std::string temporaryDirectory(const std::string &base, int *lock);
// Unmounts and removes a test bed directory; one holding anything else is
// left alone (false).
bool removeDirectory(const std::string &dir);

}  // namespace wlcsim_tb_core

#endif
