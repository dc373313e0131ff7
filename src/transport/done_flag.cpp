// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "transport/done_flag.h"

#include <cerrno>
#include <poll.h>

#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"
#include "setup/attribute_store.h"
#include "transport/monotonic_clock.h"

namespace wlc {

namespace {

// One wait of @p timeoutMs for the driver to change the flag open at @p fd.
// A signal handler that interrupts the wait does not end it: poll() is
// called again for the time that remains. When the clock cannot be read,
// what remains is unknown: the interrupted wait counts as run out (0), since
// restarting it in full could go on for ever under repeated signals.
int waitForFlagChange(int fd, int32_t timeoutMs) {
    const uint64_t start = timeoutMs > 0 ? getMonotonicTimeMs() : 0;
    int32_t remaining = timeoutMs;
    for (;;) {
        pollfd entry{};
        entry.fd = fd;
        entry.events = POLLPRI | POLLERR;
        entry.revents = 0;
        int result = poll(&entry, 1, remaining);
        if (result >= 0 || errno != EINTR) return result;
        if (timeoutMs < 0) continue;  // no limit to keep
        const uint64_t now = start != 0 ? getMonotonicTimeMs() : 0;
        if (now == 0) return 0;
        const uint64_t elapsed = now - start;
        remaining =
            elapsed >= static_cast<uint64_t>(timeoutMs) ? 0 : timeoutMs - static_cast<int32_t>(elapsed);
    }
}

}  // namespace

void requestChannelReset() {
    constexpr StoreRule kResetRule{"w", StoreBuffering::kStream, StoreCheck::kWriteAndClose,
                                   OpenFailureLog::kCannotOpenCcreset};
    const char *path = attributePaths().ccreset;
    const StoreResult result = storeAttributeText(path, kResetRule, "1");
    switch (result.outcome) {
    case StoreOutcome::kStored: WLC_LOGI("Run ccreset done\n"); break;
    case StoreOutcome::kNotOpened: break;
    case StoreOutcome::kRefused: logRefusedStore(path, result.error); break;
    }
}

WlcStatus pollFile(const char *path, int32_t timeoutMs) {
    FlagDescriptor flag;
    char value = 0;
    if (!flag.open(path)) {
        WLC_LOGE("Cannot read: %s\n", displayPath(path));
        return WLC_ERR_IO;
    }
    // A flag must be read before poll() can wait for its next change.
    flag.readByte(&value);
    while (value != '1') {
        int result = waitForFlagChange(flag.fd(), timeoutMs);
        if (result == 0) {
            requestChannelReset();
            return WLC_ERR_TIMEOUT;
        }
        if (result < 0) return WLC_ERR_INVALID;
        // A wake only says the attribute changed: confirm by reading it anew.
        if (!flag.open(path)) {
            WLC_LOGE("Cannot read: %s\n", displayPath(path));
            return WLC_ERR_IO;
        }
        flag.readByte(&value);
    }
    return WLC_OK;
}

}  // namespace wlc
