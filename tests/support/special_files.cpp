// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/special_files.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wlctest {

// Both functions put a special file at the path, so that the file's type causes the failure. They
// unlink the old entry first, because symlink and bind refuse a name that exists. Setup errors are
// recorded as non-fatal test failures.
void makeRefusingWrites(const std::string &path) {
    unlink(path.c_str());
    if (symlink("/dev/full", path.c_str()) != 0)
        ADD_FAILURE() << "symlink " << path << ": " << strerror(errno);
}

void makeExistingUnopenable(const std::string &path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit as well, and checking before the unlink leaves an existing file
    // untouched.
    if (path.size() >= sizeof address.sun_path) {
        ADD_FAILURE() << "socket path too long: " << path;
        return;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        ADD_FAILURE() << "socket: " << strerror(errno);
        return;
    }
    // The socket file stays behind once the descriptor is closed.
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "bind " << path << ": " << strerror(errno);
    }
    close(fd);
}

}  // namespace wlctest
