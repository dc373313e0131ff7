// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// One table of attribute-level steps (open, read and pread with several
// sizes and offsets, lseek, poll with and without a read before it, writes
// up to and past a page, close, unbind and bind between them), run in order
// against wlcsim in the plain suite and against the reference kernel module
// in scripts/run-kernel.sh. Every step's result (return value, errno,
// revents, bytes) must be the one the table expects: the table is the
// project's record of how sysfs behaves, and the simulator is held to it.
// A step where wlcsim knowingly answers otherwise gives its answer (onSim)
// and the reason in its note.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "driver_backend.h"
#include "support/byte_string.h"
#include "wire/frame.h"

namespace wlctest {
namespace {

struct Outcome {
    long ret = 0;
    int err = 0;        // errno when ret is -1
    short revents = 0;  // for poll
    std::string bytes;  // for read and pread
    bool operator==(const Outcome &o) const {
        return ret == o.ret && err == o.err && revents == o.revents && bytes == o.bytes;
    }
};

std::ostream &operator<<(std::ostream &out, const Outcome &o) {
    out << "{ret " << o.ret << ", errno " << o.err << " (" << (o.err ? strerror(o.err) : "-")
        << "), revents 0x" << std::hex << o.revents << std::dec << ", bytes \"";
    for (unsigned char c : o.bytes) {
        if (c >= 0x20 && c < 0x7f)
            out << c;
        else
            out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
    return out << "\" (" << o.bytes.size() << ")}";
}

enum class Op { Open, Close, Read, Pread, Lseek, Poll, Write, Pwrite, Set, Send, Unbind, Bind, Mode };

struct Step {
    Op op;
    int slot;         // the descriptor the step uses (0 to 3)
    std::string arg;  // attribute (Open, Mode), data (Write, Pwrite), "attr=text" (Set)
    long a = 0;       // size (Read, Pread), offset (Lseek), flags (Open), timeout ms (Poll)
    long b = 0;       // offset (Pread, Pwrite), whence (Lseek)
    Outcome expect;
    const char *note = "";
    std::optional<Outcome> onSim;  // where wlcsim knowingly differs (the note says why)

    Step(Op o, int s, std::string text, long first, long second, Outcome e, const char *why = "",
         std::optional<Outcome> simGives = std::nullopt)
        : op(o),
          slot(s),
          arg(std::move(text)),
          a(first),
          b(second),
          expect(std::move(e)),
          note(why),
          onSim(std::move(simGives)) {}
};

constexpr short kFlagEvents = POLLPRI | POLLERR;
// A poll asks for the events of a done-flag wait only: sysfs reports POLLIN
// and POLLOUT always, so asking for them would end every poll at once.
constexpr short kChanged = POLLPRI | POLLERR;

std::string frame(uint8_t type, uint8_t sequence, const std::string &payload) {
    return wire::buildFrame(type, sequence, payload);
}

const std::string kRequest = frame(5, 1, bytes({0x01, 0x02}));
const std::string kAnswer = frame(5, 1, bytes({0xaa, 0xbb, 0xcc}));

Outcome ok(long ret = 0) { return Outcome{ret, 0, 0, ""}; }
Outcome fails(int err) { return Outcome{-1, err, 0, ""}; }
Outcome got(const std::string &bytes) { return Outcome{static_cast<long>(bytes.size()), 0, 0, bytes}; }
Outcome polled(long ret, short revents) { return Outcome{ret, 0, revents, ""}; }

const std::vector<Step> &steps() {
    static const std::vector<Step> table = {
        // A done flag before any request.
        {Op::Open, 0, "rxdone", O_RDONLY, 0, ok()},
        {Op::Poll, 0, "", 50, 0, polled(1, kChanged), "a fresh descriptor has not read: it polls as changed"},
        {Op::Read, 0, "", 4096, 0, got("0\n")},
        {Op::Poll, 0, "", 50, 0, polled(0, 0), "read, nothing changed: the poll runs out"},
        {Op::Read, 0, "", 4096, 0, got(""), "end of the text"},
        {Op::Lseek, 0, "", 0, SEEK_SET, ok(0)},
        {Op::Read, 0, "", 1, 0, got("0")},
        {Op::Read, 0, "", 1, 0, got("\n")},
        {Op::Read, 0, "", 1, 0, got("")},
        {Op::Lseek, 0, "", 0, SEEK_CUR, ok(2)},
        {Op::Read, 0, "", 0, 0, got("")},
        {Op::Pread, 0, "", 4096, 1, got("\n")},
        {Op::Pread, 0, "", 4096, 100, got("")},
        {Op::Lseek, 0, "", 0, SEEK_END, ok(4096), "every attribute reports a size of one page"},
        {Op::Lseek, 0, "", -1, SEEK_SET, fails(EINVAL)},
        {Op::Poll, 0, "", 50, 0, polled(0, 0), "a seek is no read: still nothing changed"},
        // A status attribute changed by the driver: the change wakes a
        // descriptor that read before it, once.
        {Op::Open, 1, "alignment", O_RDONLY, 0, ok()},
        {Op::Read, 1, "", 4096, 0, got("OK\n")},
        {Op::Poll, 1, "", 50, 0, polled(0, 0)},
        {Op::Set, 1, "alignment=75", 0, 0, ok(), "the driver sets 75 and notifies"},
        {Op::Poll, 1, "", 50, 0, polled(1, kChanged)},
        {Op::Pread, 1, "", 2, 0, got("75")},
        {Op::Poll, 1, "", 50, 0, polled(0, 0)},
        {Op::Set, 1, "alignment=80", 0, 0, ok()},
        {Op::Pread, 1, "", 100, 1, got("0\n"), "a read from further on also takes the change in"},
        {Op::Poll, 1, "", 50, 0, polled(0, 0)},
        {Op::Close, 1, "", 0, 0, ok()},
        // The modes sysfs shows: 0444 read-only, 0200 write-only, 0644 both.
        {Op::Mode, 0, "txdone", 0, 0, ok(0444)},
        {Op::Mode, 0, "txlen", 0, 0, ok(0200)},
        {Op::Mode, 0, "authstart", 0, 0, ok(0644)},
        {Op::Mode, 0, "serial_number", 0, 0, ok(0444)},
        // Opens the driver refuses.
        {Op::Open, 1, "rxlen", O_WRONLY, 0, fails(EACCES), "a read-only attribute"},
        {Op::Open, 1, "txdata", O_RDONLY, 0, fails(EACCES),
         "a write-only attribute has no show: no read open, also for root; wlcsim opens it so that tests "
         "read back the last store (on the kernel driver: debugfs written/)",
         ok()},
        {Op::Close, 1, "", 0, 0, fails(EBADF), "nothing was opened", ok()},
        {Op::Open, 1, "txdata", O_RDWR, 0, fails(EACCES), "as above", ok()},
        {Op::Close, 1, "", 0, 0, fails(EBADF), "nothing was opened", ok()},
        {Op::Open, 1, "nosuch", O_RDONLY, 0, fails(ENOENT)},
        {Op::Open, 1, "nosuch", O_WRONLY | O_CREAT, 0, fails(EACCES), "no file is made in sysfs"},
        // Writes of each size up to a page, and past it.
        {Op::Open, 2, "txdata", O_WRONLY, 0, ok()},
        {Op::Write, 2, std::string(1, 'x'), 0, 0, ok(1)},
        {Op::Write, 2, std::string(255, 'x'), 0, 0, ok(255)},
        {Op::Write, 2, std::string(4095, 'x'), 0, 0, ok(4095)},
        {Op::Write, 2, std::string(4096, 'x'), 0, 0, ok(4096)},
        {Op::Write, 2, std::string(4097, 'x'), 0, 0, ok(4096),
         "a store takes at most one page: a short write"},
        {Op::Write, 2, "", 0, 0, ok(0)},
        {Op::Write, 2, kRequest, 0, 0, ok(static_cast<long>(kRequest.size()))},
        {Op::Close, 2, "", 0, 0, ok()},
        {Op::Open, 2, "txlen", O_WRONLY | O_TRUNC, 0, ok(), "as a shell's > opens it"},
        {Op::Write, 2, "0", 0, 0, fails(EINVAL)},
        {Op::Write, 2, "zz", 0, 0, fails(EINVAL)},
        {Op::Write, 2, "6", 0, 0, fails(EINVAL), "longer than txdata holds"},
        {Op::Close, 2, "", 0, 0, ok()},
        // A request and its answer, read with several sizes and offsets.
        {Op::Send, 0, "", 0, 0, ok(), "txdata, txlen, then rxdone rises"},
        {Op::Poll, 0, "", 50, 0, polled(1, kChanged), "rxdone changed since the last read"},
        {Op::Pread, 0, "", 4096, 0, got("1\n")},
        {Op::Open, 1, "rxlen", O_RDONLY, 0, ok()},
        {Op::Read, 1, "", 4096, 0, got("6\n")},
        {Op::Close, 1, "", 0, 0, ok()},
        {Op::Open, 1, "rxdata", O_RDONLY, 0, ok()},
        {Op::Read, 1, "", 1, 0, got(kAnswer.substr(0, 1))},
        {Op::Read, 1, "", 4096, 0, got(kAnswer.substr(1))},
        {Op::Read, 1, "", 4096, 0, got("")},
        {Op::Pread, 1, "", 3, 0, got(kAnswer.substr(0, 3))},
        {Op::Pread, 1, "", 100, 4, got(kAnswer.substr(4))},
        {Op::Pread, 1, "", 100, 6, got("")},
        {Op::Lseek, 1, "", 0, SEEK_SET, ok(0)},
        {Op::Read, 1, "", 4096, 0, got(kAnswer)},
        // Unbound while descriptors are open, then bound again.
        {Op::Open, 2, "qiid", O_WRONLY, 0, ok()},
        {Op::Pwrite, 2, "7", 0, 100, ok(1), "a store ignores the offset"},
        {Op::Pwrite, 2, "70000", 0, 0, fails(EINVAL)},
        {Op::Open, 3, "txdone", O_RDONLY, 0, ok()},
        {Op::Read, 3, "", 4096, 0, got("1\n")},
        {Op::Unbind, 0, "", 0, 0, ok()},
        {Op::Pread, 3, "", 4096, 0, fails(ENODEV)},
        {Op::Write, 2, "5", 0, 0, fails(ENODEV)},
        {Op::Poll, 3, "", 5000, 0, polled(1, kChanged), "a poll on a removed attribute returns at once"},
        {Op::Pread, 1, "", 4096, 0, fails(ENODEV)},
        {Op::Open, 0, "txdone", O_RDONLY, 0, fails(ENOENT)},
        {Op::Close, 1, "", 0, 0, ok()},
        {Op::Close, 2, "", 0, 0, ok()},
        {Op::Bind, 0, "", 0, 0, ok()},
        {Op::Pread, 3, "", 4096, 0, fails(ENODEV), "a descriptor from before stays dead"},
        {Op::Close, 3, "", 0, 0, ok()},
        {Op::Open, 0, "txdone", O_RDONLY, 0, ok()},
        {Op::Read, 0, "", 4096, 0, got("0\n"), "a fresh driver"},
        {Op::Close, 0, "", 0, 0, ok()},
        {Op::Open, 0, "alignment", O_RDONLY, 0, ok()},
        {Op::Read, 0, "", 4096, 0, got("OK\n")},
        {Op::Close, 0, "", 0, 0, ok()},
    };
    return table;
}

const char *opName(Op op) {
    static const char *names[] = {"open",  "close", "read", "pread",  "lseek", "poll",
                                  "write", "set",   "send", "unbind", "bind",  "mode"};
    return names[static_cast<int>(op)];
}

Outcome fromCall(long ret) { return ret < 0 ? fails(errno) : ok(ret); }

// Writes txdata and txlen and waits (at most 5 s) for rxdone to read 1.
Outcome send(DriverBackend &driver) {
    for (const auto &[attr, text] :
         {std::pair<std::string, std::string>{"txdata", kRequest}, {"txlen", "5"}}) {
        int fd = ::open(driver.path(attr).c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return fails(errno);
        ssize_t n = ::write(fd, text.data(), text.size());
        int err = errno;
        ::close(fd);
        if (n != static_cast<ssize_t>(text.size())) return fails(err);
    }
    int fd = ::open(driver.path("rxdone").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fails(errno);
    Outcome result = fails(ETIMEDOUT);
    for (int wakes = 0; wakes < 100; ++wakes) {
        char c = 0;
        if (::pread(fd, &c, 1, 0) == 1 && c == '1') {
            result = ok();
            break;
        }
        pollfd entry{fd, kFlagEvents, 0};
        if (::poll(&entry, 1, 5000) <= 0) break;
    }
    ::close(fd);
    return result;
}

Outcome run(const Step &step, DriverBackend &driver, int (&fds)[4]) {
    int &fd = fds[step.slot];
    errno = 0;
    switch (step.op) {
    case Op::Open: {
        if (fd >= 0) ::close(fd);
        fd = ::open(driver.path(step.arg).c_str(), static_cast<int>(step.a) | O_CLOEXEC, 0600);
        return fd < 0 ? fails(errno) : ok();
    }
    case Op::Close: {
        long ret = ::close(fd);
        fd = -1;
        return fromCall(ret);
    }
    case Op::Read:
    case Op::Pread: {
        std::string buffer(static_cast<size_t>(step.a), '\0');
        ssize_t n = step.op == Op::Read ? ::read(fd, buffer.data(), buffer.size())
                                        : ::pread(fd, buffer.data(), buffer.size(), step.b);
        if (n < 0) return fails(errno);
        return got(buffer.substr(0, static_cast<size_t>(n)));
    }
    case Op::Lseek: return fromCall(::lseek(fd, step.a, static_cast<int>(step.b)));
    case Op::Poll: {
        pollfd entry{fd, kFlagEvents, 0};
        int n = ::poll(&entry, 1, static_cast<int>(step.a));
        if (n < 0) return fails(errno);
        return polled(n, entry.revents);
    }
    case Op::Write: return fromCall(::write(fd, step.arg.data(), step.arg.size()));
    case Op::Pwrite: return fromCall(::pwrite(fd, step.arg.data(), step.arg.size(), step.b));
    case Op::Set: {
        const size_t eq = step.arg.find('=');
        return driver.set(step.arg.substr(0, eq), step.arg.substr(eq + 1)) ? ok() : fails(EIO);
    }
    case Op::Send: return send(driver);
    case Op::Unbind: return driver.unbind() ? ok() : fails(EIO);
    case Op::Bind: return driver.bind() ? ok() : fails(EIO);
    case Op::Mode: {
        struct stat st;
        if (::stat(driver.path(step.arg).c_str(), &st) != 0) return fails(errno);
        return ok(st.st_mode & 07777);
    }
    }
    return fails(ENOSYS);
}

TEST(AttributeSteps, EveryStepGivesTheTablesResult) {
    std::unique_ptr<DriverBackend> driver = makeDriverBackend();
    ASSERT_TRUE(driver->start()) << driver->name() << ": " << driver->error();
    ASSERT_TRUE(driver->replyAll("aabbcc"));
    const bool kernel = std::string(driver->name()) == "kernel";
    int fds[4] = {-1, -1, -1, -1};
    int number = 0;
    for (const Step &step : steps()) {
        ++number;
        const Outcome &expected = !kernel && step.onSim ? *step.onSim : step.expect;
        EXPECT_EQ(run(step, *driver, fds), expected)
            << "step " << number << " (" << opName(step.op) << " "
            << (step.op == Op::Write || step.op == Op::Pwrite ? "" : step.arg)
            << (step.op == Op::Write || step.op == Op::Pwrite ? std::to_string(step.arg.size()) + " bytes"
                                                              : "")
            << " on slot " << step.slot << ") on " << driver->name()
            << (*step.note ? std::string(": ") + step.note : "");
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace wlctest
