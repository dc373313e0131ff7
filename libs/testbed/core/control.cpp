// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Talking to a started simulator: the library's settings, the paths of its
// attributes, control-file commands with wlcsim's reason for a refusal, an
// attribute's contents and control/state.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core.h"
#include "wire/driver_attributes.h"

using namespace wlcsim_tb_core;

namespace {

// Kept in the same order as the values array in wlcsim_tb_environment, because one index picks
// from both. A new setting needs an entry in each.
const char *const kSettingNames[] = {"VENDOR_VELTRA_WLC_DEV_DIR", "VENDOR_VELTRA_WLC_PSP_DIR",
                                     "VENDOR_VELTRA_BATT_PSP_DIR"};

// Guards the calls that need a mounted simulator. The test is the mount path, which
// wlcsim_tb_start fills and wlcsim_tb_stop clears, so it tells nothing about whether the process
// still lives. On false, errno is EINVAL for a null test bed and ENOTCONN otherwise.
bool started(const wlcsim_tb *tb) {
    if (tb == nullptr) {
        errno = EINVAL;
        return false;
    }
    if (tb->mount.empty()) {
        fail(tb, ENOTCONN, "no simulator is started");
        return false;
    }
    return true;
}

// The directory and file of an attribute come from the tools' table of the
// driver; a name it does not know is taken as a device attribute's, as
// wlcsim's control commands take it.
std::string attributePath(const wlcsim_tb &tb, const std::string &attr) {
    const wire::DriverAttribute *known = wire::findAttribute(attr);
    // An unknown name such as "foo" becomes deviceDir + "/foo", so a misspelt attribute shows up
    // only when the file is opened.
    if (known == nullptr) return tb.deviceDir + "/" + attr;
    switch (known->directory) {
    case wire::Directory::kPowerSupply: return tb.powerSupplyDir + "/" + known->file;
    case wire::Directory::kBattery: return tb.batteryDir + "/" + known->file;
    case wire::Directory::kDevice: break;
    }
    return tb.deviceDir + "/" + known->file;
}

// wlcsim traces every command with the reason of a refusal: the last
// "control" event of this command line.
std::string refusalReason(const wlcsim_tb *tb, const std::string &line) {
    // Stays the answer when the trace cannot be read, when no event matches the line, or when the
    // matching event carries no error text.
    std::string reason = "refused";
    wlcsim_tb_trace *trace = wlcsim_tb_trace_read(tb, 0);
    if (trace == nullptr) return reason;
    // Searched from the end, so that a command sent several times gets the reason of its latest
    // attempt. The i-- > 0 test lets the unsigned index stop after 0 and skips the loop for an
    // empty trace.
    for (size_t i = wlcsim_tb_trace_count(trace); i-- > 0;) {
        const wlcsim_tb_event *e = wlcsim_tb_trace_event(trace, i);
        if (strcmp(e->ev, "control") == 0 && line == e->cmd) {
            if (*e->error != '\0') reason = e->error;
            break;
        }
    }
    wlcsim_tb_trace_free(trace);
    return reason;
}

}  // namespace

extern "C" {

// Callers count up from 0 until -1 comes back: indexes 0 to 2 are settings, 3 gives EINVAL. The
// value points into the test bed's own string, so it must not be freed or used after a start or
// stop changes that string.
int wlcsim_tb_environment(const struct wlcsim_tb *tb, size_t index, const char **name, const char **value) {
    if (tb == nullptr || index >= sizeof kSettingNames / sizeof kSettingNames[0]) {
        errno = EINVAL;
        return -1;
    }
    const std::string *values[] = {&tb->deviceDir, &tb->powerSupplyDir, &tb->batteryDir};
    if (name != nullptr) *name = kSettingNames[index];
    if (value != nullptr) *value = values[index]->c_str();
    return 0;
}

int wlcsim_tb_export_environment(const struct wlcsim_tb *tb) {
    if (!started(tb)) return -1;
    const char *name = nullptr, *value = nullptr;
    // The loop ends when the index runs past the last setting, so that -1 is the normal way out
    // and not a failure.
    for (size_t i = 0; wlcsim_tb_environment(tb, i, &name, &value) == 0; ++i) {
        if (setenv(name, value, 1) != 0) {
            const int error = errno;
            fail(tb, error, std::string("cannot set ") + name + ": " + strerror(error));
            return -1;
        }
    }
    return 0;
}

char *wlcsim_tb_path(const struct wlcsim_tb *tb, const char *attr) {
    if (tb == nullptr || attr == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    return copyOut(attributePath(*tb, attr));
}

// Returns 0 when the whole line was taken, 1 when wlcsim refused it and -1 for any other failure.
// Only a refusal fills the caller's reason, which is a malloc'ed copy the caller frees.
int wlcsim_tb_command(const struct wlcsim_tb *tb, const char *line, char **reason) {
    if (reason != nullptr) *reason = nullptr;
    if (line == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (!started(tb)) return -1;
    int fd = open((tb->mount + "/control/ctl").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        fail(tb, error, std::string("cannot open control/ctl: ") + strerror(error));
        return -1;
    }
    const std::string text = std::string(line) + "\n";
    ssize_t n;
    do {
        n = write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    // Saved before close, which may overwrite errno; the branches below tell a refusal from other
    // failures by this value.
    const int error = errno;
    close(fd);
    if (n == static_cast<ssize_t>(text.size())) return 0;
    if (n < 0 && error == EINVAL) {
        // wlcsim refuses a command it cannot run with EINVAL.
        const std::string why = refusalReason(tb, line);
        tb->error = "wlcsim refused '" + std::string(line) + "': " + why;
        if (reason != nullptr) *reason = copyOut(why);
        return 1;
    }
    if (n < 0) {
        fail(tb, error, std::string("cannot write control/ctl: ") + strerror(error));
    } else {
        // A short write sets no errno, so EIO stands for it.
        fail(tb, EIO,
             "control/ctl took " + std::to_string(n) + " of " + std::to_string(text.size()) + " bytes");
    }
    return -1;
}

char *wlcsim_tb_read(const struct wlcsim_tb *tb, const char *attr, size_t *length) {
    if (attr == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (!started(tb)) return nullptr;
    const std::string path = attributePath(*tb, attr);
    std::string text;
    if (!readFile(path, &text)) {
        // Building the message can change errno, so the value is taken first.
        const int error = errno;
        fail(tb, error, "cannot read " + path + ": " + strerror(error));
        return nullptr;
    }
    // The length leaves out the NUL that copyOut adds, so a caller can handle contents that hold
    // NUL bytes themselves.
    if (length != nullptr) *length = text.size();
    return copyOut(text);
}

char *wlcsim_tb_state_json(const struct wlcsim_tb *tb) {
    if (!started(tb)) return nullptr;
    std::string text;
    if (!readFile(tb->mount + "/control/state", &text)) {
        const int error = errno;
        fail(tb, error, std::string("cannot read control/state: ") + strerror(error));
        return nullptr;
    }
    return copyOut(text);
}

}  // extern "C"
