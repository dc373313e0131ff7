// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "attr_store.h"

#include "wire/driver_attributes.h"

namespace wlcsim {

namespace {

constexpr const char *kWireless = "wireless";
constexpr const char *kDevice = "wireless/device";
constexpr const char *kBattery = "battery";

// Where each of the driver's directories is mounted, relative to the
// mount point.
const char *mountedDirectory(wire::Directory directory) {
    switch (directory) {
    case wire::Directory::kDevice: return kDevice;
    case wire::Directory::kPowerSupply: return kWireless;
    case wire::Directory::kBattery: return kBattery;
    }
    return kDevice;
}

struct StartValue {
    const char *role;
    const char *text;
};

// What an attribute reads after start-up; one not named here starts empty.
const StartValue kStartValues[] = {
    {"rxlen", "0\n"},
    {"rxdone", "0\n"},
    {"txdone", "0\n"},
    {"serial_number", "12345678\n"},
    {"alignment", "OK\n"},
    {"fan_level", "2\n"},
    {"battery/fan_level", "1\n"},
    {"wpc_ready", "1\n"},
    {"authstart", "0\n"},
    {"ptmc_id", "1234\n"},
    {"compatibility", "1\n"},
    {"qispec", "13\n"},
    {"maxpower", "15\n"},
    {"negopower", "10\n"},
    {"txlimitreason", "0\n"},
};

// The whole role has to match, so "fan_level" and "battery/fan_level" get separate values.
std::string startValue(const std::string &role) {
    for (const StartValue &start : kStartValues)
        if (role == start.role) return start.text;
    return "";
}

}  // namespace

// Values are assigned directly here, not through set(), so each counter stays at its initial 1 and
// no hook runs.
AttrStore::AttrStore() {
    for (const wire::DriverAttribute &entry : wire::kDriverAttributes) {
        Attribute a;
        a.name = entry.role;
        a.dir = mountedDirectory(entry.directory);
        a.file = entry.file;
        a.writable = wire::writes(entry.access);
        a.mode = wire::sysfsMode(entry.access);
        a.value = startValue(a.name);
        attrs_.push_back(a);
    }
}

// Goes through set(): only attributes that differ from their start value get a new count and a
// hook call. On a newly built store this changes nothing.
void AttrStore::loadDefaults() {
    for (Attribute &a : attrs_)
        set(a, startValue(a.name));
}

// The path has no leading slash, as in "wireless/device/" followed by the file name. The pointer
// leads into attrs_, so it holds only as long as that vector does not grow or shrink. The same
// goes for byName().
Attribute *AttrStore::byPath(const std::string &relPath) {
    for (Attribute &a : attrs_)
        if (a.path() == relPath) return &a;
    return nullptr;
}

Attribute *AttrStore::byName(const std::string &name) {
    for (Attribute &a : attrs_)
        if (a.name == name) return &a;
    return nullptr;
}

// The comparison covers the raw bytes, line end included: "1" over "1\n" is a change, "1\n" over
// "1\n" is not. The value and the counter are updated before the hook runs, so the hook sees the
// new state.
void AttrStore::set(Attribute &attr, const std::string &value, bool force) {
    if (!force && attr.value == value) return;
    attr.value = value;
    ++attr.counter;
    if (hook_) hook_(attr, false);
}

void AttrStore::touch(Attribute &attr) {
    ++attr.counter;
    if (hook_) hook_(attr, true);
}

// The list is built on the first call and shared afterwards, so the reference stays valid. No
// attribute is placed in "control".
const std::vector<std::string> &AttrStore::directories() {
    static const std::vector<std::string> dirs = {"", kWireless, kDevice, kBattery, "control"};
    return dirs;
}

}  // namespace wlcsim
