// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "setup/attribute_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>

#include <gtest/gtest.h>

#include "support/driver_dir.h"
#include "support/isolation.h"
#include "support/special_files.h"

namespace {

using wlc::AttributeStream;
using wlc::FlagDescriptor;
using wlc::LineBuffer;
using wlctest::DriverDir;

// A path that set-up never built behaves as a missing file, so callers log
// "err 2: No such file or directory" and take their missing-attribute road.
TEST(AttributeFile, PathNeverBuiltActsAsMissing) {
    EXPECT_FALSE(wlc::attributeExists(nullptr));
    EXPECT_STREQ(wlc::displayPath(nullptr), "(no path: initWlcProto has not run)");

    errno = 0;
    AttributeStream stream(nullptr, "r");
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(stream.close(), 0);

    errno = 0;
    FlagDescriptor flag;
    EXPECT_FALSE(flag.open(nullptr));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(flag.fd(), -1);
}

// A child the service starts must not inherit an attribute: every stream,
// in every mode the library uses, and the done-flag descriptor are
// close-on-exec.
TEST(AttributeFile, DescriptorsAreCloseOnExec) {
    DriverDir driver;
    driver.write("rxdata", "1");
    auto closeOnExec = [](int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; };
    for (const char *mode : {"r", "rb", "w", "wb"}) {
        SCOPED_TRACE(mode);
        AttributeStream stream(driver.path("rxdata").c_str(), mode);
        ASSERT_TRUE(stream.isOpen());
        EXPECT_TRUE(closeOnExec(fileno(stream.get())));
    }
    FlagDescriptor flag;
    ASSERT_TRUE(flag.open(driver.path("rxdata").c_str()));
    EXPECT_TRUE(closeOnExec(flag.fd()));
}

// Lines come in pieces of at most 19 characters, each in a buffer cleared
// of what the previous piece left.
TEST(AttributeFile, ReadLineTakesPiecesOfNineteen) {
    DriverDir driver;
    driver.write("features", "abcdefghijklmnopqrstuvwxyz\nxy\n");
    AttributeStream stream(driver.path("features").c_str(), "r");
    ASSERT_TRUE(stream.isOpen());
    LineBuffer line;
    const char *expected[] = {"abcdefghijklmnopqrs", "tuvwxyz\n", "xy\n"};
    for (const char *piece : expected) {
        SCOPED_TRACE(piece);
        ASSERT_TRUE(stream.readLine(line));
        EXPECT_STREQ(line, piece);
        for (size_t i = strlen(piece); i < sizeof line; ++i)
            EXPECT_EQ(line[i], '\0') << "at " << i;
    }
    EXPECT_FALSE(stream.readLine(line));
    EXPECT_EQ(line[0], '\0');
}

// A buffered store reaches the driver when the stream is closed; that close
// must report the refusal, and a second close must not.
TEST(AttributeFile, CloseReportsRefusedStore) {
    DriverDir driver;
    wlctest::makeRefusingWrites(driver.path("fwupdate_data"));
    wlctest::DescriptorLeakCheck leakCheck;
    AttributeStream stream(driver.path("fwupdate_data").c_str(), "w");
    ASSERT_TRUE(stream.isOpen());
    ASSERT_GT(fputs("1 2 3", stream.get()), 0);
    errno = 0;
    EXPECT_EQ(stream.close(), EOF);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(stream.close(), 0);
}

TEST(AttributeFile, FlagDescriptorReadsFirstByteAndReopensWithoutLeak) {
    DriverDir driver;
    driver.write("txdone", "1\n");
    driver.write("rxdone", "");
    wlctest::DescriptorLeakCheck leakCheck;
    FlagDescriptor flag;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(flag.open(driver.path("txdone").c_str()));
        char value = '0';
        flag.readByte(&value);
        EXPECT_EQ(value, '1');
    }
    // Nothing to read: the value stays as it was.
    ASSERT_TRUE(flag.open(driver.path("rxdone").c_str()));
    char value = 'x';
    flag.readByte(&value);
    EXPECT_EQ(value, 'x');
    // A failed open leaves nothing open either.
    EXPECT_FALSE(flag.open(driver.path("missing").c_str()));
    EXPECT_EQ(flag.fd(), -1);
}

}  // namespace
