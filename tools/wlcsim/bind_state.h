// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Whether the charger driver is bound to its device. Unbinding a driver
// removes its attribute files as kernfs does: new lookups and opens fail
// with ENOENT, files already open fail every read and write with ENODEV,
// a poll on such a file returns at once with POLLERR|POLLPRI, and a poller
// already waiting is dropped without a wake (it ends at its own time-out).
// Binding brings the attributes back with a fresh driver behind them.
#ifndef WLCSIM_BIND_STATE_H
#define WLCSIM_BIND_STATE_H

#include <cstdint>
#include <string>

#include "attr_store.h"

namespace wlcsim {

class BindState {
public:
    bool bound() const { return bound_; }
    // Bumped by every unbind: a file opened under an older epoch is stale.
    uint64_t epoch() const { return epoch_; }

    void unbind();
    void bind() { bound_ = true; }
    // Back to the start-up state: bound, no trigger. Files opened before an
    // earlier unbind stay stale.
    void reset();

    // The attributes that the charger driver publishes (the wireless
    // directories); the battery driver's fan_level stays.
    static bool ownedByDriver(const Attribute &attr);
    // Present as far as the binding goes.
    bool visible(const Attribute &attr) const { return bound_ || !ownedByDriver(attr); }
    bool stale(uint64_t openedInEpoch, const Attribute &attr) const {
        return openedInEpoch != epoch_ && ownedByDriver(attr);
    }

    // "unbind on-open ATTR": the driver goes away right after the next
    // successful open of ATTR, so that the opener's first access fails.
    // "unbind on-poll ATTR": right after the next poll of ATTR that leaves
    // a waiter blocked (one that finds no change), which is then not woken.
    enum class Trigger { None, Open, Poll };
    void arm(Trigger trigger, const std::string &attrName) {
        trigger_ = trigger;
        onAttr_ = attrName;
    }
    void disarm() { arm(Trigger::None, ""); }
    // "on-open ATTR", "on-poll ATTR" or "" when nothing is armed.
    std::string armed() const;
    bool take(Trigger trigger, const Attribute &attr);

private:
    bool bound_ = true;
    uint64_t epoch_ = 0;
    Trigger trigger_ = Trigger::None;
    std::string onAttr_;
};

}  // namespace wlcsim

#endif
