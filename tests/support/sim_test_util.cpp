// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/sim_test_util.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "wire/frame.h"
#include "wire/hex.h"

namespace wlctest {

// Drives one exchange with a simulated device through plain file calls. transmit() stores the
// request with writeOnce(), txdata before txlen, watches rxdone, and then collects the reply with
// readAt(). Each helper opens and closes its own descriptor, so no state is kept between calls.
int writeOnce(const std::string &path, const std::string &bytes) {
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return errno;
    ssize_t n = write(fd, bytes.data(), bytes.size());
    // A short write leaves errno unset, hence the separate -1: 3 of 5 bytes taken gives -1, not 0.
    int err = n < 0 ? errno : (n == static_cast<ssize_t>(bytes.size()) ? 0 : -1);
    close(fd);
    return err;
}

std::string readAt(const std::string &path, off_t offset) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<" + std::string(strerror(errno)) + ">";
    char buf[4096];
    ssize_t n = pread(fd, buf, sizeof buf, offset);
    close(fd);
    return n < 0 ? std::string("<read error>") : std::string(buf, static_cast<size_t>(n));
}

std::string frame(uint8_t type, uint8_t sequence, const std::string &payload) {
    return wire::buildFrame(type, sequence, payload);
}

std::string frameHex(uint8_t type, uint8_t sequence, const std::string &payload) {
    return wire::encodeHex(frame(type, sequence, payload));
}

RawExchange transmit(const SimHarness &sim, const std::string &request, int waitMs) {
    RawExchange result;
    EXPECT_EQ(writeOnce(sim.path("txdata"), request), 0);
    char len[32];
    // The length goes out as bare hex digits: a 26-byte request is written as "1a".
    snprintf(len, sizeof len, "%zx", request.size());
    result.txlenErrno = writeOnce(sim.path("txlen"), len);
    if (result.txlenErrno != 0) return result;

    long long deadline = monotonicMs() + waitMs;
    int fd = open(sim.path("rxdone").c_str(), O_RDONLY);
    if (fd < 0) return result;
    for (;;) {
        char c = 0;
        // Reading before each poll catches an rxdone that has already risen, and offset 0 fetches
        // the value afresh every time round.
        pread(fd, &c, 1, 0);
        if (c == '1') {
            result.answered = true;
            break;
        }
        long long left = deadline - monotonicMs();
        if (left <= 0) break;
        // Only the time left is passed, so wakeups without a '1' do not extend the total wait.
        struct pollfd p = {fd, POLLPRI | POLLERR, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    close(fd);
    if (result.answered) {
        result.rxlen = readAt(sim.path("rxlen"));
        result.rxdata = readAt(sim.path("rxdata"));
    }
    return result;
}

}  // namespace wlctest
