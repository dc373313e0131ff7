// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Scripted answers of the pad, used one per request in the order given; the
// last one repeats. Framed requests have one list per frame type,
// authentication messages one list.
#ifndef WLCSIM_REPLY_LIST_H
#define WLCSIM_REPLY_LIST_H

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "bytes.h"

namespace wlcsim {

class ReplyList {
public:
    ReplyList() = default;
    explicit ReplyList(std::vector<Bytes> answers) : answers_(std::move(answers)) {}

    bool empty() const { return answers_.empty(); }
    // The answer for the request at hand; the list moves on to the next one,
    // or stays at the last.
    const Bytes &take();
    // {"answers": ["aabb", ...] (hex), "next": index the next request gets}.
    nlohmann::ordered_json describe() const;

private:
    std::vector<Bytes> answers_;
    size_t next_ = 0;
};

}  // namespace wlcsim

#endif
