// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "byte_argument.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "context/command_error.h"
#include "context/context.h"
#include "hex.h"

namespace wlcctl {
namespace {

// Far above any request's limit; keeps a wrong file (a disk image) from
// being read whole before its size is refused.
constexpr size_t kMaxFileBytes = 1 << 20;

// Reads @p fd to its end (at most kMaxFileBytes + 1 bytes); false with errno
// set on a read error.
bool readAll(int fd, std::vector<uint8_t> *bytes) {
    uint8_t chunk[4096];
    while (bytes->size() <= kMaxFileBytes) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> readByteArgument(const Context &context, const std::string &text,
                                      const std::string &what) {
    if (text.empty() || text[0] != '@') return parseHex(text, what);
    const std::string file = text.substr(1);
    if (file.empty()) throw UsageError(what + " \"@\": no file name after @");
    std::vector<uint8_t> bytes;
    if (file == "-") {
        context.takeStdin(what + " \"@-\"");
        if (!readAll(STDIN_FILENO, &bytes)) {
            throw CommandError(kExitNoInput, "cannot read stdin: " + std::string(std::strerror(errno)));
        }
    } else {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && readAll(fd, &bytes);
        const int error = errno;
        if (fd >= 0) close(fd);
        if (!ok) throw CommandError(kExitNoInput, "cannot read " + file + ": " + std::strerror(error));
    }
    if (bytes.size() > kMaxFileBytes) {
        throw UsageError(what + " " + text + ": more than " + std::to_string(kMaxFileBytes) + " bytes");
    }
    return bytes;
}

}  // namespace wlcctl
