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
};

// Every attribute the library uses, with the value it reads after start-up.
const AttributeDefinition kDefinitions[] = {
    {"rxdata", kDevice, "rxdata", false, ""},
    {"txdata", kDevice, "txdata", true, ""},
    {"rxlen", kDevice, "rxlen", false, "0\n"},
    {"txlen", kDevice, "txlen", true, ""},
    {"rxdone", kDevice, "rxdone", false, "0\n"},
    {"txdone", kDevice, "txdone", false, "0\n"},
    {"stream", kDevice, "stream", true, ""},
    {"serial_number", kWireless, "serial_number", false, "12345678\n"},
    {"alignment", kDevice, "alignment", false, "OK\n"},
    {"fan_level", kDevice, "fan_level", false, "2\n"},
    {"battery/fan_level", kBattery, "fan_level", false, "1\n"},
    {"authtype", kDevice, "authtype", true, ""},
    {"features", kDevice, "features", true, ""},
    {"wpc_ready", kDevice, "wpc_ready", false, "1\n"},
    {"ccreset", kDevice, "ccreset", true, ""},
    {"authstart", kDevice, "authstart", true, "0\n"},
    {"ptmc_id", kDevice, "ptmc_id", false, "1234\n"},
    {"compatibility", kDevice, "compatibility", false, "1\n"},
    {"qispec", kDevice, "qispec", false, "13\n"},
    {"fwupdate_data", kDevice, "fwupdate_data", true, ""},
    {"qiid", kDevice, "qiid", true, ""},
    {"maxpower", kDevice, "maxpower", false, "15\n"},
    {"negopower", kDevice, "negopower", false, "10\n"},
    {"txlimitreason", kDevice, "txlimitreason", false, "0\n"},
};

}  // namespace

AttrStore::AttrStore() {
    for (const AttributeDefinition &s : kDefinitions) {
        Attribute a;
        a.name = s.name;
        a.dir = s.dir;
        a.file = s.file;
        a.writable = s.writable;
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
