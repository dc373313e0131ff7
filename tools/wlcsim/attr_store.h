// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The driver's attribute files: name, place in the tree, value and the change
// counter that poll compares against.
#ifndef WLCSIM_ATTR_STORE_H
#define WLCSIM_ATTR_STORE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wlcsim {

struct Attribute {
    std::string name;  // control-file name: "txlen", "serial_number", "battery/fan_level"
    std::string dir;   // directory relative to the mount point: "wireless/device"
    std::string file;  // file name inside dir
    bool writable = false;
    // The mode that stat shows, as sysfs shows the driver's: 0444, 0200
    // (write-only) or 0644. wlcsim still opens a write-only attribute for
    // reading, so that tests read back the last store.
    unsigned mode = 0444;
    std::string value;     // current contents (raw bytes)
    uint64_t counter = 1;  // bumped on every change; sysfs starts its event count at 1

    std::string path() const { return dir + "/" + file; }
};

class AttrStore {
public:
    // Called after an attribute's counter moved (spurious: value unchanged).
    using ChangeHook = std::function<void(Attribute &, bool spurious)>;

    AttrStore();

    // Start-up contents of every attribute (no scenario).
    void loadDefaults();

    Attribute *byPath(const std::string &relPath);
    Attribute *byName(const std::string &name);
    std::vector<Attribute> &all() { return attrs_; }

    // Replace the value; bumps the counter and runs the hook when the value
    // differs (or always, when `force`).
    void set(Attribute &attr, const std::string &value, bool force = false);
    // Bump the counter without a new value, as a spurious driver wake.
    void touch(Attribute &attr);

    void setChangeHook(ChangeHook hook) { hook_ = std::move(hook); }

    // The directories of the tree, relative ("" is the mount point itself).
    static const std::vector<std::string> &directories();

private:
    std::vector<Attribute> attrs_;
    ChangeHook hook_;
};

}  // namespace wlcsim

#endif
