// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "bind_state.h"

namespace wlcsim {

// The epoch moves here and not in bind(): a file opened in epoch 0 sees 1 after the unbind and
// still 1 after a new bind, so it stays stale.
void BindState::unbind() {
    bound_ = false;
    ++epoch_;
    disarm();
}

void BindState::reset() {
    bound_ = true;
    disarm();
}

// The slash keeps a directory such as "wireless2" from matching.
bool BindState::ownedByDriver(const Attribute &attr) {
    return attr.dir == "wireless" || attr.dir.rfind("wireless/", 0) == 0;
}

std::string BindState::armed() const {
    switch (trigger_) {
    case Trigger::Open: return "on-open " + onAttr_;
    case Trigger::Poll: return "on-poll " + onAttr_;
    case Trigger::None: break;
    }
    return "";
}

// A trigger fires once: a match disarms it.
bool BindState::take(Trigger trigger, const Attribute &attr) {
    if (trigger_ != trigger || onAttr_ != attr.name) return false;
    disarm();
    return true;
}

}  // namespace wlcsim
