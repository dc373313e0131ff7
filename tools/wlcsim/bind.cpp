// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The "unbind" and "bind" control commands: the driver going away from its
// device and coming back, as an unbind and a bind through sysfs do it.
#include "simulator.h"

namespace wlcsim {

std::string Simulator::runBindLocked(const std::string &cmd, const std::vector<std::string> &args) {
    if (cmd == "bind") {
        if (!args.empty()) return "bind takes no argument";
        // As a second bind of a bound driver changes nothing, a repeated
        // command does nothing (timed scripts need not track the state)
        // but drop a pending "unbind on-open".
        if (!bind_.bound()) bindLocked();
        bind_.disarm();
        return "";
    }
    if (args.empty()) {
        if (bind_.bound()) unbindLocked("command");
        return "";
    }
    if (args.size() != 2 || (args[0] != "on-open" && args[0] != "on-poll"))
        return "usage: unbind [on-open|on-poll ATTR]";
    const Attribute *a = store_.byName(args[1]);
    if (!a) return "unknown attribute '" + args[1] + "'";
    if (!BindState::ownedByDriver(*a)) return "'" + args[1] + "' does not belong to the charger driver";
    bind_.arm(args[0] == "on-open" ? BindState::Trigger::Open : BindState::Trigger::Poll, a->name);
    return "";
}

void Simulator::unbindLocked(const std::string &cause) {
    bind_.unbind();
    // A transmission in progress ends with the driver: no flag rises.
    driver_.cancel();
    // The kernel wakes nobody when the files go: waiting pollers are
    // dropped, so each sleeps to its own time-out.
    std::vector<uint64_t> dropped =
        registry_.dropPollers([this](const OpenFile &f) { return staleLocked(f); });
    TraceEvent e = Trace::event("unbind");
    e["cause"] = cause;
    e["dropped_fh"] = dropped;
    trace_.emit(e);
}

void Simulator::bindLocked() {
    bind_.bind();
    driver_.cancel();
    // A fresh driver: its attributes read their start values again (the
    // scenario's, as at mount), with nothing in transfer. Faults, delays and
    // the pad's replies are the simulator's and stay.
    AttrStore fresh;
    fresh.loadDefaults();
    for (const auto &v : settings_.values)
        fresh.set(*fresh.byName(v.first), v.second);
    for (Attribute &a : store_.all())
        if (BindState::ownedByDriver(a)) store_.set(a, fresh.byName(a.name)->value);
    trace_.emit(Trace::event("bind"));
}

bool Simulator::staleLocked(const OpenFile &file) const {
    return file.kind == FileKind::Attribute && bind_.stale(file.bindEpoch, *file.attr);
}

}  // namespace wlcsim
