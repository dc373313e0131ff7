#include "bind_state.h"

namespace wlcsim {

void BindState::unbind()
{
    bound_ = false;
    ++epoch_;
    onOpen_.clear();
}

void BindState::reset()
{
    bound_ = true;
    onOpen_.clear();
}

bool BindState::ownedByDriver(const Attribute &attr)
{
    return attr.dir == "wireless" || attr.dir.rfind("wireless/", 0) == 0;
}

bool BindState::takeOnOpen(const Attribute &attr)
{
    if (onOpen_.empty() || onOpen_ != attr.name)
        return false;
    onOpen_.clear();
    return true;
}

} // namespace wlcsim
