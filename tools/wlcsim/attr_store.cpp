// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "attr_store.h"

namespace wlcsim {

namespace {

constexpr const char *kWireless = "wireless";
constexpr const char *kDevice = "wireless/device";
constexpr const char *kBattery = "battery";

struct AttributeDefinition {
    const char *name;
    const char *dir;
    const char *file;
    bool writable;
    const char *initial;
    unsigned mode;  // as sysfs shows it: 0444 read-only, 0200 write-only, 0644 both
};

// Every attribute the library uses, with the value it reads after start-up.
const AttributeDefinition kDefinitions[] = {
    {"rxdata", kDevice, "rxdata", false, "", 0444},
    {"txdata", kDevice, "txdata", true, "", 0200},
    {"rxlen", kDevice, "rxlen", false, "0\n", 0444},
    {"txlen", kDevice, "txlen", true, "", 0200},
    {"rxdone", kDevice, "rxdone", false, "0\n", 0444},
    {"txdone", kDevice, "txdone", false, "0\n", 0444},
    {"stream", kDevice, "stream", true, "", 0200},
    {"serial_number", kWireless, "serial_number", false, "12345678\n", 0444},
    {"alignment", kDevice, "alignment", false, "OK\n", 0444},
    {"fan_level", kDevice, "fan_level", false, "2\n", 0444},
    {"battery/fan_level", kBattery, "fan_level", false, "1\n", 0444},
    {"authtype", kDevice, "authtype", true, "", 0200},
    {"features", kDevice, "features", true, "", 0644},
    {"wpc_ready", kDevice, "wpc_ready", false, "1\n", 0444},
    {"ccreset", kDevice, "ccreset", true, "", 0200},
    {"authstart", kDevice, "authstart", true, "0\n", 0644},
    {"ptmc_id", kDevice, "ptmc_id", false, "1234\n", 0444},
    {"compatibility", kDevice, "compatibility", false, "1\n", 0444},
    {"qispec", kDevice, "qispec", false, "13\n", 0444},
    {"fwupdate_data", kDevice, "fwupdate_data", true, "", 0200},
    {"qiid", kDevice, "qiid", true, "", 0200},
    {"maxpower", kDevice, "maxpower", false, "15\n", 0444},
    {"negopower", kDevice, "negopower", false, "10\n", 0444},
    {"txlimitreason", kDevice, "txlimitreason", false, "0\n", 0444},
};

}  // namespace

AttrStore::AttrStore() {
    for (const AttributeDefinition &s : kDefinitions) {
        Attribute a;
        a.name = s.name;
        a.dir = s.dir;
        a.file = s.file;
        a.writable = s.writable;
        a.mode = s.mode;
        a.value = s.initial;
        attrs_.push_back(a);
    }
}

void AttrStore::loadDefaults() {
    for (size_t i = 0; i < attrs_.size(); ++i)
        set(attrs_[i], kDefinitions[i].initial);
}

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

const std::vector<std::string> &AttrStore::directories() {
    static const std::vector<std::string> dirs = {"", kWireless, kDevice, kBattery, "control"};
    return dirs;
}

}  // namespace wlcsim
