// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "request_bench.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace wlcbench {

// Writes to stderr, so stdout stays free for results, and never returns, which lets parseKind()
// end on it without a return value.
[[noreturn]] void fail(const std::string &message) {
    fprintf(stderr, "wlc_request_bench: %s\n", message.c_str());
    exit(1);
}

// The cast comes before the multiplication so that the product is formed in 64 bits; 2 s and 5 ns
// give 2000000005.
int64_t clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void control(const std::string &mount, const std::string &commands) {
    std::string path = mount + "/control/ctl";
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) fail(path + ": " + strerror(errno));
    ssize_t written = write(fd, commands.data(), commands.size());
    // Saved before close(), which may overwrite errno.
    int error = errno;
    close(fd);
    // A partial write ends the program too, not just a result of -1.
    if (written != static_cast<ssize_t>(commands.size()))
        fail("control '" + commands + "': " + strerror(error));
}

// Both settings go out in a single write: 5 and 10 send two lines, "delay txdone 5" and "delay
// rxdone 10".
void setDelays(const std::string &mount, int txdoneMs, int rxdoneMs) {
    control(mount,
            "delay txdone " + std::to_string(txdoneMs) + "\ndelay rxdone " + std::to_string(rxdoneMs) + "\n");
}

void pointLibraryAt(const std::string &mount) {
    setenv("VENDOR_VELTRA_WLC_DEV_DIR", (mount + "/wireless/device").c_str(), 1);
    setenv("VENDOR_VELTRA_WLC_PSP_DIR", (mount + "/wireless").c_str(), 1);
    setenv("VENDOR_VELTRA_BATT_PSP_DIR", (mount + "/battery").c_str(), 1);
    // The request path logs at debug priority only; keep stderr out of the
    // figures all the same.
    setenv("WLCPROTO_LOG_LEVEL", "silent", 0);
    // Comes after the setenv() calls so that the directories under mount are already in the
    // environment when initialisation starts.
    if (initWlcProto() != 0) fail("initWlcProto failed");
}

Kind parseKind(const std::string &name) {
    if (name == "prop") return Kind::kProp;
    if (name == "bidi") return Kind::kBidi;
    if (name == "auth") return Kind::kAuth;
    fail("unknown request kind '" + name + "' (prop, bidi, auth)");
}

}  // namespace wlcbench
