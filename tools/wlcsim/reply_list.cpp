// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "reply_list.h"

namespace wlcsim {

const Bytes &ReplyList::take() {
    const Bytes &answer = answers_[next_];
    if (next_ + 1 < answers_.size()) ++next_;
    return answer;
}

nlohmann::ordered_json ReplyList::describe() const {
    nlohmann::ordered_json hex = nlohmann::ordered_json::array();
    for (const Bytes &a : answers_)
        hex.push_back(toHex(a));
    return {{"answers", hex}, {"next", next_}};
}

}  // namespace wlcsim
