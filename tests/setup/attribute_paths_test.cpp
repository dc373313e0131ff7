// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "setup/attribute_paths.h"

#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/driver_dir.h"
#include "support/isolation.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/property_setting.h"
#include "wlcproto.h"

namespace {

using wlc::AttributePaths;
using wlc::attributePaths;
using wlctest::DriverDir;
using wlctest::LogCapture;
using wlctest::logText;
using Lines = std::vector<std::string>;

enum Dir { kDevice, kPowerSupply, kBattery };

struct Slot {
    const char *name;
    char *AttributePaths::*member;
};

// Every attribute the library uses. All but serial_number (wireless
// power-supply directory) and fan_level (device, or battery as fallback)
// live in the device directory.
const Slot kSlots[] = {
    {"rxdata", &AttributePaths::rxdata},
    {"txdata", &AttributePaths::txdata},
    {"rxlen", &AttributePaths::rxlen},
    {"txlen", &AttributePaths::txlen},
    {"rxdone", &AttributePaths::rxdone},
    {"txdone", &AttributePaths::txdone},
    {"stream", &AttributePaths::stream},
    {"serial_number", &AttributePaths::serial_number},
    {"alignment", &AttributePaths::alignment},
    {"fan_level", &AttributePaths::fan_level},
    {"authtype", &AttributePaths::authtype},
    {"features", &AttributePaths::features},
    {"wpc_ready", &AttributePaths::wpc_ready},
    {"ccreset", &AttributePaths::ccreset},
    {"authstart", &AttributePaths::authstart},
    {"ptmc_id", &AttributePaths::ptmc_id},
    {"compatibility", &AttributePaths::compatibility},
    {"qispec", &AttributePaths::qispec},
    {"fwupdate_data", &AttributePaths::fwupdate_data},
    {"qiid", &AttributePaths::qiid},
    {"maxpower", &AttributePaths::maxpower},
    {"negopower", &AttributePaths::negopower},
    {"txlimitreason", &AttributePaths::txlimitreason},
};

struct Directories {
    std::string device;
    std::string powerSupply;
    std::string battery;
};

void setDirectories(const Directories &dirs) {
    wlctest::setProperty(wlctest::kDevDirProperty, dirs.device.c_str());
    wlctest::setProperty(wlctest::kPspDirProperty, dirs.powerSupply.c_str());
    wlctest::setProperty(wlctest::kBattDirProperty, dirs.battery.c_str());
}

// The path set-up should have stored for @p name, given the directories and
// whether fan_level was found in the device directory.
std::string expectedPath(const Directories &dirs, const std::string &name, bool fanLevelInDevice) {
    if (name == "serial_number") return dirs.powerSupply + "/" + name;
    if (name == "fan_level" && !fanLevelInDevice) return dirs.battery + "/" + name;
    return dirs.device + "/" + name;
}

void expectAllPaths(const Directories &dirs, bool fanLevelInDevice) {
    for (const Slot &slot : kSlots) {
        SCOPED_TRACE(slot.name);
        const char *path = attributePaths().*slot.member;
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path), expectedPath(dirs, slot.name, fanLevelInDevice));
    }
}

TEST(AttributePaths, EveryPathIsAbsentBeforeSetUp) {
    for (const Slot &slot : kSlots) {
        SCOPED_TRACE(slot.name);
        EXPECT_EQ(attributePaths().*slot.member, nullptr);
    }
    for (WlcInfoId index = 0; index <= wlc::kInfoCount; ++index)
        EXPECT_EQ(wlc::infoPath(index), nullptr);
}

TEST(AttributePaths, BuildsEveryPathFromItsDirectory) {
    DriverDir driver;
    driver.write("fan_level", "1\n");
    const Directories dirs{driver.deviceDir(), driver.powerSupplyDir(), driver.batteryDir()};
    ASSERT_EQ(driver.init(), 0);
    expectAllPaths(dirs, true);
}

TEST(AttributePaths, DefaultsWhenPropertiesAreUnsetOrEmpty) {
    const Directories defaults{"/sys/class/power_supply/wireless/device", "/sys/class/power_supply/wireless",
                               "/sys/class/power_supply/battery"};
    const bool fanLevelInDevice = access((defaults.device + "/fan_level").c_str(), F_OK) == 0;
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "unset");
        for (const char *property :
             {wlctest::kDevDirProperty, wlctest::kPspDirProperty, wlctest::kBattDirProperty}) {
            wlctest::setProperty(property, empty ? "" : nullptr);
        }
        // Set-up does not look for the directories: it succeeds without them.
        ASSERT_EQ(initWlcProto(), 0);
        expectAllPaths(defaults, fanLevelInDevice);
    }
}

// fan_level is looked for in the device directory at set-up; the battery
// path is taken without looking, even when nothing is there either.
TEST(AttributePaths, FanLevelFallsBackToBatteryDirectory) {
    struct Case {
        const char *name;
        bool inDevice;
        bool inBattery;
        Dir expected;
    };
    const Case cases[] = {
        {"device only", true, false, kDevice},   {"both", true, true, kDevice},
        {"battery only", false, true, kBattery}, {"neither", false, false, kBattery},
        {"device again", true, false, kDevice},
    };
    DriverDir driver;
    const std::string battery = driver.batteryDir() + "/fan_level";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inDevice) {
            driver.write("fan_level", "1\n");
        } else {
            driver.remove("fan_level");
        }
        if (c.inBattery) {
            driver.writeBattery("fan_level", "2\n");
        } else {
            unlink(battery.c_str());
        }
        ASSERT_EQ(driver.init(), 0);
        EXPECT_EQ(std::string(attributePaths().fan_level),
                  c.expected == kDevice ? driver.path("fan_level") : battery);
    }
}

// A second set-up reads the properties again: a changed directory moves
// its own paths and no others. (Under LeakSanitizer this also shows that
// the replaced strings are released.)
TEST(AttributePaths, SecondSetUpMovesOnlyTheChangedDirectory) {
    struct Case {
        const char *name;
        Dir changed;
        bool fanLevelInDevice;
    };
    const Case cases[] = {
        {"device directory", kDevice, true},
        {"wireless power-supply directory", kPowerSupply, true},
        {"battery directory, fan_level in device", kBattery, true},
        {"battery directory, no fan_level in device", kBattery, false},
    };
    DriverDir first;
    DriverDir second;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const DriverDir *driver : {&first, &second}) {
            if (c.fanLevelInDevice) {
                driver->write("fan_level", "1\n");
            } else {
                driver->remove("fan_level");
            }
        }
        Directories dirs{first.deviceDir(), first.powerSupplyDir(), first.batteryDir()};
        setDirectories(dirs);
        ASSERT_EQ(initWlcProto(), 0);
        expectAllPaths(dirs, c.fanLevelInDevice);

        if (c.changed == kDevice) dirs.device = second.deviceDir();
        if (c.changed == kPowerSupply) dirs.powerSupply = second.powerSupplyDir();
        if (c.changed == kBattery) dirs.battery = second.batteryDir();
        setDirectories(dirs);
        ASSERT_EQ(initWlcProto(), 0);
        expectAllPaths(dirs, c.fanLevelInDevice);
    }
}

// The directory text is used as given: one "/" is always added, nothing is
// trimmed, and a value is cut at 91 characters like any property.
TEST(AttributePaths, DirectoryTextIsUsedUnchanged) {
    const std::string longDir = "/" + std::string(120, 'd');
    struct Case {
        const char *name;
        std::string device;
        std::string powerSupply;
        std::string expectedRxdata;
        std::string expectedSerial;
    };
    const Case cases[] = {
        {"no trailing slash", "/a/dev", "/a/psp", "/a/dev/rxdata", "/a/psp/serial_number"},
        {"trailing slash", "/a/dev/", "/a/psp/", "/a/dev//rxdata", "/a/psp//serial_number"},
        {"blanks kept", " /a/dev ", "/a/psp\t", " /a/dev /rxdata", "/a/psp\t/serial_number"},
        {"relative", "dev", ".", "dev/rxdata", "./serial_number"},
        {"cut at 91", longDir, "/a/psp", longDir.substr(0, 91) + "/rxdata", "/a/psp/serial_number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setDirectories({c.device, c.powerSupply, "/a/battery"});
        ASSERT_EQ(initWlcProto(), 0);
        EXPECT_EQ(std::string(attributePaths().rxdata), c.expectedRxdata);
        EXPECT_EQ(std::string(attributePaths().serial_number), c.expectedSerial);
    }
}

TEST(AttributePaths, LogsDeviceAndPowerSupplyDirectories) {
    setDirectories({"/x/device", "/x/wireless", "/x/battery"});
    {
        LogCapture log;
        ASSERT_EQ(initWlcProto(), 0);
        EXPECT_EQ(log.text(), logText(Lines{"D/wlcproto: Using DEV /x/device, PSP /x/wireless"}));
    }
    {
        LogCapture log("info");
        ASSERT_EQ(initWlcProto(), 0);
        EXPECT_EQ(log.text(), "");
    }
}

// Takes every byte the allocator can still hand out, under a lowered
// address-space limit, and gives it all back on destruction.
class AllocatorExhausted {
public:
    AllocatorExhausted() {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = addressSpaceInUse() + (16u << 20);
        if (setrlimit(RLIMIT_AS, &lowered) != 0) {
            ADD_FAILURE() << "setrlimit failed";
            return;
        }
        // Big blocks first, then small ones for what is left in the free lists.
        for (size_t size : {size_t{4096}, size_t{256}, size_t{16}}) {
            while (void *block = malloc(size)) {
                *static_cast<void **>(block) = blocks_;
                blocks_ = block;
            }
        }
    }
    // Whether a lowered address-space limit is enforced at all: qemu-user,
    // which runs the cross-built tests, keeps it from the host, and the
    // allocator would never run out.
    static bool limitHolds() {
        rlimit saved{};
        getrlimit(RLIMIT_AS, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = addressSpaceInUse() + (16u << 20);
        if (setrlimit(RLIMIT_AS, &lowered) != 0) return false;
        const size_t probe = 64u << 20;
        void *block =
            mmap(nullptr, probe, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        setrlimit(RLIMIT_AS, &saved);
        if (block == MAP_FAILED) return true;
        munmap(block, probe);
        return false;
    }
    ~AllocatorExhausted() {
        while (blocks_ != nullptr) {
            void *next = *static_cast<void **>(blocks_);
            free(blocks_);
            blocks_ = next;
        }
        setrlimit(RLIMIT_AS, &saved_);
    }

private:
    static rlim_t addressSpaceInUse() {
        FILE *statm = fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (statm != nullptr) {
            if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
            fclose(statm);
        }
        return static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize());
    }

    rlimit saved_{};
    void *blocks_ = nullptr;
};

// A path that cannot be allocated is the one failure of set-up: it is
// logged, -1 is returned, and the paths of the earlier set-up stay usable.
TEST(AttributePaths, FailedAllocationKeepsThePathsHeldBefore) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not run out the same way";
#endif
    if (!AllocatorExhausted::limitHolds()) {
        GTEST_SKIP() << "the address-space limit is not enforced here (emulator)";
    }
    DriverDir driver;
    driver.write("fan_level", "1\n");
    const Directories dirs{driver.deviceDir(), driver.powerSupplyDir(), driver.batteryDir()};
    ASSERT_EQ(driver.init(), 0);
    wlctest::runInFreshProcess([&] {
        setDirectories({"/other/device", "/other/wireless", "/other/battery"});
        LogCapture log;
        int32_t result;
        {
            AllocatorExhausted exhausted;
            result = initWlcProto();
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(log.text(),
                  "D/wlcproto: Using DEV /other/device, PSP /other/wireless\n"
                  "E/wlcproto: Could not alloc rxdata path\n");
        expectAllPaths(dirs, true);
    });
}

// The info table refers to the path slots, so it follows every set-up.
TEST(AttributePaths, InfoIndexFollowsTheBuiltPaths) {
    char *AttributePaths::*const expected[] = {
        &AttributePaths::qispec,    &AttributePaths::compatibility, &AttributePaths::maxpower,
        &AttributePaths::negopower, &AttributePaths::txlimitreason,
    };
    ASSERT_EQ(std::size(expected), size_t{wlc::kInfoCount});
    for (const char *device : {"/first/device", "/second/device"}) {
        SCOPED_TRACE(device);
        setDirectories({device, "/x/wireless", "/x/battery"});
        ASSERT_EQ(initWlcProto(), 0);
        for (WlcInfoId index = 0; index < wlc::kInfoCount; ++index) {
            SCOPED_TRACE(index);
            ASSERT_NE(wlc::infoPath(index), nullptr);
            EXPECT_EQ(wlc::infoPath(index), attributePaths().*expected[index]);
        }
        EXPECT_EQ(std::string(wlc::infoPath(WLC_INFO_QISPEC)), std::string(device) + "/qispec");
        EXPECT_EQ(std::string(wlc::infoPath(WLC_INFO_TXLIMITREASON)), std::string(device) + "/txlimitreason");
        EXPECT_EQ(wlc::infoPath(wlc::kInfoCount), nullptr);
    }
}

}  // namespace
