// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcsim: mount the wireless-charger driver simulator and serve it until
// SIGINT or SIGTERM.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "attr_store.h"
#include "background.h"
#include "faults.h"
#include "fuse_glue.h"
#include "memory_limit.h"
#include "quirks.h"
#include "scenario.h"
#include "simulator.h"
#include "tool_version.h"
#include "wire/driver_attributes.h"

namespace {

// Runs the simulator as a command: reads the options, loads the scenario and replay, mounts the
// FUSE filesystem and serves it until the session ends. Whatever can fail without a mount is tried
// first, so those errors need no cleanup. After the mount come the move to the background or the
// pidfile, the signal handlers, the simulator's events and the loop. Teardown runs the other way
// round, and error returns after the mount undo what has been set up so far.
constexpr int kExitUsage = 64;
// Also the result when a replay file is rejected, not just a scenario.
constexpr int kExitBadScenario = 65;
constexpr int kExitNoFuse = 69;

// Goes to stdout for --help and to stderr after a usage error. The text is separate from the
// option table in main(), so a new option has to be added in both.
void usage(FILE *out) {
    fprintf(out,
            "usage: wlcsim MOUNTPOINT [--scenario FILE] [--trace FILE] [--log FILE]\n"
            "              [--daemon] [--pidfile FILE] [--verbose]\n"
            "              [--replay FILE [--replay-strict]] [--quirk NAME]...\n"
            "       wlcsim --list-quirks\n"
            "\n"
            "Simulate the wireless-charger driver's sysfs attributes as a FUSE filesystem.\n"
            "\n"
            "  -s, --scenario FILE  start from the settings of a JSON scenario file\n"
            "  -t, --trace FILE     append a JSON-lines trace of every access to FILE\n"
            "  -r, --replay FILE    play the driver recorded in FILE (an strace log or a trace)\n"
            "      --replay-strict  after the first divergence, refuse every access with EIO\n"
            "                       (without it the pad model takes over)\n"
            "  -q, --quirk NAME     be a driver that breaks one rule the library relies on\n"
            "                       (repeatable; for testing `wlcctl conformance`)\n"
            "      --list-quirks    list the quirks, each with the rule it breaks\n"
            "  -l, --log FILE       append messages to FILE (from the mount on)\n"
            "  -d, --daemon         run in the background once mounted; messages go to\n"
            "                       the --log FILE, or to stderr if it is a file, a pipe\n"
            "                       or a socket, else nowhere\n"
            "  -p, --pidfile FILE   write the process id to FILE (an error if it cannot)\n"
            "  -v, --verbose        print control commands on stderr\n"
            "      --list-faults    list the faults of the \"fault\" command, one per line\n"
            "                       with its arguments, and exit\n"
            "      --list-attributes  list the driver's attributes, one per line: name,\n"
            "                       directory, access, required or optional, mode and\n"
            "                       path under MOUNTPOINT, and exit\n"
            "  -h, --help           show this help\n"
            "      --version        show the version\n"
            "\n"
            "Layout: MOUNTPOINT/wireless (serial_number), MOUNTPOINT/wireless/device,\n"
            "MOUNTPOINT/battery, MOUNTPOINT/control/{ctl,state}.\n"
            "\n"
            "Control commands, one per line to MOUNTPOINT/control/ctl:\n"
            "  fault [once | times N] NAME [ARGS]   clear [NAME [ATTR]]\n"
            "  set ATTR TEXT   setraw ATTR [HEX]   notify ATTR   delay txdone|rxdone MS\n"
            "  reply TYPE|* HEX... | echo   auth_reply HEX... | echo   reset\n"
            "  unbind   unbind [on-open ATTR]   unbind [on-poll ATTR]   bind\n"
            "  at TIME COMMAND (TIME: 500ms, 2s, 1.5s)   at cancel\n"
            "See wlcsim(1) for the faults, the scenario file, the trace and the replay.\n");
}

// Hands the code back so that a caller can print and leave in one statement, "return fail(...)".
int fail(int code, const std::string &message) {
    fprintf(stderr, "wlcsim: %s\n", message.c_str());
    return code;
}

// The FUSE device must be there and usable before anything is mounted.
// WLCSIM_FUSE_DEVICE names another device path (used by tests of this check).
bool checkFuseDevice(std::string *error) {
    const char *dev = getenv("WLCSIM_FUSE_DEVICE");
    // An empty variable counts as unset.
    if (!dev || !*dev) dev = "/dev/fuse";
    // Only a probe: the descriptor is closed again at once and plays no part in the mount. Opening
    // for reading and writing also catches missing permissions, which a check for existence would
    // not.
    int fd = open(dev, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because building the message may itself change errno, and the value is
        // needed again for the hint.
        int err = errno;
        *error = std::string(dev) + ": " + strerror(err);
        if (err == ENOENT || err == ENODEV || err == ENXIO) *error += " (is the fuse module loaded?)";
        return false;
    }
    close(fd);
    return true;
}

// Accepts only an existing, readable and empty directory, so that a mount does not hide files
// already there. On failure the message starts with the path.
bool checkMountPoint(const std::string &path, std::string *error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = path + ": mount point is not a directory";
        return false;
    }
    DIR *dir = opendir(path.c_str());
    if (!dir) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    bool empty = true;
    // The entries "." and ".." are in an empty directory too, so they do not count.
    while (struct dirent *d = readdir(dir))
        if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) empty = false;
    closedir(dir);
    if (!empty) {
        *error = path + ": mount point is not empty";
        return false;
    }
    return true;
}

// The driver's attributes as the simulator mounts them, from the tools'
// one table (libs/wire): "rxdata  device  open-read  required  0444
// wireless/device/rxdata".
void listAttributes() {
    wlcsim::AttrStore store;
    for (const wire::DriverAttribute &entry : wire::kDriverAttributes) {
        // The mode and path come from a fresh AttrStore and the rest from the wire table. The
        // result is used without a null check, so each role in the table must also be known to the
        // store.
        const wlcsim::Attribute *mounted = store.byName(entry.role);
        printf("%-18s %-12s %-10s %-8s %04o %s\n", entry.role, wire::directoryName(entry.directory),
               wire::accessName(entry.access), entry.optional ? "optional" : "required", mounted->mode,
               mounted->path().c_str());
    }
}

}  // namespace

// Under LeakSanitizer: libfuse keeps the handle of a directory that the
// kernel releases asynchronously after close; when the session ends before
// that release arrives, libfuse never frees it. That is libfuse's memory,
// not the simulator's, so it is not reported. LeakSanitizer calls the
// function by this reserved name.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" __attribute__((used, visibility("default"))) const char *__lsan_default_suppressions() {
    return "leak:libfuse3.so\n";
}

int main(int argc, char **argv) {
    // Options without a short form return a capital letter that is absent from the getopt string
    // below, so typing -S or -F is still an unknown option.
    static const struct option longOptions[] = {
        {"scenario", required_argument, nullptr, 's'},
        {"trace", required_argument, nullptr, 't'},
        {"replay", required_argument, nullptr, 'r'},
        {"replay-strict", no_argument, nullptr, 'S'},
        {"daemon", no_argument, nullptr, 'd'},
        {"pidfile", required_argument, nullptr, 'p'},
        {"log", required_argument, nullptr, 'l'},
        {"verbose", no_argument, nullptr, 'v'},
        {"quirk", required_argument, nullptr, 'q'},
        {"list-quirks", no_argument, nullptr, 'L'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"list-faults", no_argument, nullptr, 'F'},
        {"list-attributes", no_argument, nullptr, 'A'},
        {nullptr, 0, nullptr, 0},
    };
    std::string scenario, tracePath, pidfilePath, logPath, replayPath;
    bool daemon = false, verbose = false, replayStrict = false;
    wlcsim::Quirks quirks;
    int c;
    // Silences getopt's own messages; the default case prints one in this program's style instead.
    opterr = 0;
    while ((c = getopt_long(argc, argv, "s:t:r:dp:l:vq:h", longOptions, nullptr)) != -1) {
        switch (c) {
        case 's': scenario = optarg; break;
        case 't': tracePath = optarg; break;
        case 'r': replayPath = optarg; break;
        case 'S': replayStrict = true; break;
        case 'd': daemon = true; break;
        case 'p': pidfilePath = optarg; break;
        case 'l': logPath = optarg; break;
        case 'v': verbose = true; break;
        case 'q': {
            // Looked up while parsing, so a misspelt name stops the program before any file is
            // read. Repeated options add up in quirks.
            const wlcsim::QuirkInfo *quirk = wlcsim::findQuirk(optarg);
            if (!quirk) {
                fprintf(stderr, "wlcsim: unknown quirk '%s' (see --list-quirks)\n", optarg);
                return kExitUsage;
            }
            quirks.add(quirk->quirk);
            break;
        }
        case 'L':
            // The listing options, like --help and --version, act as soon as they are met and exit
            // with 0. They need no mount point, and options after them are not looked at.
            for (const wlcsim::QuirkInfo &quirk : wlcsim::quirkTable())
                printf("%-22s %s\n", quirk.name, quirk.rule);
            return 0;
        case 'h': usage(stdout); return 0;
        case 'V': printf("wlcsim %s\n", WLC_PROJECT_VERSION); return 0;
        case 'F':
            for (const wlcsim::FaultEntry &entry : wlcsim::faultTable())
                printf("%s%s%s\n", entry.name, *entry.args ? " " : "", entry.args);
            return 0;
        case 'A': listAttributes(); return 0;
        default:
            fprintf(stderr, "wlcsim: unknown or incomplete option '%s'\n", argv[optind - 1]);
            usage(stderr);
            return kExitUsage;
        }
    }
    // Exactly one argument must be left after the options. For "wlcsim a b", optind is 1 and argc
    // is 3, so 2 != 3 and the message is "too many arguments"; with no argument left, optind
    // equals argc.
    if (optind + 1 != argc) {
        fprintf(stderr, "wlcsim: %s\n", optind >= argc ? "missing MOUNTPOINT" : "too many arguments");
        usage(stderr);
        return kExitUsage;
    }
    const std::string mountArg = argv[optind];
    // Checked after the loop because the two options may come in either order.
    if (replayStrict && replayPath.empty()) {
        fprintf(stderr, "wlcsim: --replay-strict needs --replay FILE\n");
        usage(stderr);
        return kExitUsage;
    }

    // Must outlive the FUSE session, which keeps a pointer to it. The two callbacks are how it
    // wakes and frees poll handles.
    wlcsim::Simulator sim(wlcsim::notifyPollHandle, wlcsim::destroyPollHandle);
    wlcsim::Settings settings;
    // The scenario and the replay are read whole before anything is
    // mounted: one that does not fit in memory is reported with nothing to
    // undo.
    if (!scenario.empty()) {
        std::string err;
        try {
            err = wlcsim::loadScenario(scenario, &wlcsim::Simulator::isAttrName, &sim, &settings);
        } catch (const std::bad_alloc &) {
            return fail(wlcmemory::kExitOutOfMemory, wlcmemory::tooLargeMessage(scenario));
        }
        if (!err.empty()) return fail(kExitBadScenario, err);
    }
    // Runs without a scenario file too, then with the default settings.
    std::string err = sim.configure(settings);
    if (!err.empty()) return fail(kExitBadScenario, scenario + ": " + err);
    sim.setVerbose(verbose);
    sim.setQuirks(quirks);
    if (!replayPath.empty()) {
        try {
            // Comes after configure() and setQuirks(), so the simulator already has its settings
            // when the recording is loaded.
            err = sim.loadReplay(replayPath, replayStrict);
        } catch (const std::bad_alloc &) {
            return fail(wlcmemory::kExitOutOfMemory, wlcmemory::tooLargeMessage(replayPath));
        }
        if (!err.empty()) return fail(kExitBadScenario, err);
    }

    // The device is tested before the mount point, so when both are unusable the exit code is the
    // one for missing FUSE.
    if (!checkFuseDevice(&err)) return fail(kExitNoFuse, err);
    if (!checkMountPoint(mountArg, &err)) return fail(1, err);
    // realpath() writes up to PATH_MAX bytes here. The absolute path stays right for the mount
    // whatever the working directory is later.
    char resolved[PATH_MAX];
    if (!realpath(mountArg.c_str(), resolved)) return fail(1, mountArg + ": " + strerror(errno));
    if (!tracePath.empty() && !sim.openTrace(tracePath, &err)) return fail(1, "trace: " + err);
    // Both are opened before the mount, so that a path that cannot be
    // written is reported while there is nothing to undo.
    wlcsim::LogFile logFile;
    if (!logPath.empty() && !logFile.open(logPath, &err)) return fail(1, err);
    wlcsim::PidFile pidfile;
    // Only opened here. The process id is written later, because with --daemon the process that
    // serves the mount is settled only after the mount.
    if (!pidfilePath.empty() && !pidfile.open(pidfilePath, &err)) return fail(1, err);

    // Writable arrays, since fuse_args holds plain char pointers and not pointers to const.
    char arg0[] = "wlcsim";
    char argO[] = "-o";
    char argOpts[] = "fsname=wlcsim,subtype=wlcsim";
    char *fuseArgv[] = {arg0, argO, argOpts, nullptr};
    // The count of 3 leaves out the closing null pointer and must change with fuseArgv.
    struct fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
    // The last argument becomes private_data, which the operations cast back to a Simulator;
    // another type here would compile and break each request.
    struct fuse *fuse = fuse_new(&args, wlcsim::fuseOperations(), sizeof(struct fuse_operations), &sim);
    // Released before the result is tested, so both outcomes free whatever fuse_new() added to the
    // arguments.
    fuse_opt_free_args(&args);
    if (!fuse) {
        // From here on each error return removes the pidfile, which would otherwise stay behind
        // with no simulator running.
        pidfile.remove();
        return fail(1, "cannot set up the FUSE session");
    }
    if (fuse_mount(fuse, resolved) != 0) {
        // Nothing is mounted yet, so the session is destroyed without an unmount.
        fuse_destroy(fuse);
        pidfile.remove();
        return fail(1, std::string(resolved) + ": mount failed");
    }
    bool started;
    if (daemon) {
        // Done after the mount, so that a failed mount is still reported by the command that was
        // started. The log descriptor is handed over, and the pidfile goes along for the process
        // id to be written.
        started = wlcsim::goToBackground(logFile.release(), &pidfile);
    } else {
        // Without --pidfile the test stops at isOpen() and counts as started. A failed write is
        // printed while stderr is still the caller's; only after success does stderr move to the
        // log.
        started = !pidfile.isOpen() || pidfile.write(getpid(), &err);
        if (!started)
            fail(1, err);
        else
            wlcsim::redirectStderr(logFile.release());
    }
    // No message here: the foreground branch has printed its own. What is left is to undo the
    // mount.
    if (!started) {
        fuse_unmount(fuse);
        fuse_destroy(fuse);
        pidfile.remove();
        return 1;
    }
    struct fuse_session *session = fuse_get_session(fuse);
    // Installed once the process is settled in the foreground or background. From now on SIGINT
    // and SIGTERM end the loop instead of killing the process, so the unmount below is reached.
    if (fuse_set_signal_handlers(session) != 0) {
        fuse_unmount(fuse);
        fuse_destroy(fuse);
        pidfile.remove();
        return fail(1, "cannot install signal handlers");
    }
    // Started last, after each step that can fail, so no error return above has to stop the
    // events.
    sim.startEvents();
    // A signal ends the loop with a positive result; only a negative one is
    // an error of the session itself.
    int loop = fuse_loop(fuse);
    // Events stop before the session goes away, because the simulator's callbacks lead into
    // libfuse. The signal handlers refer to the session as well and are removed before it is
    // destroyed.
    sim.stopEvents();
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    pidfile.remove();
    // Looked at only after the teardown, so a failed session is unmounted too. The result is a
    // negated errno: -5 is reported as the text for error 5.
    if (loop < 0) return fail(1, std::string("session failed: ") + strerror(-loop));
    return 0;
}
