// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The charging pad: turns one transmitted request into the bytes the driver
// then offers in rxdata and the text of rxlen, with the answer faults applied.
#ifndef WLCSIM_PAD_MODEL_H
#define WLCSIM_PAD_MODEL_H

#include <map>
#include <string>
#include <vector>

#include "bytes.h"
#include "faults.h"
#include "reply_list.h"

namespace wlcsim {

constexpr int kAnyType = -1;  // reply key that stands for every frame type

struct PadScript {
    std::map<int, ReplyList> replies;  // frame type (or kAnyType) -> answer payloads
    ReplyList authReplies;             // raw answers of authentication messages
};

struct PadAnswer {
    bool valid = false;  // false: the request was not understood, no answer
    Bytes rxdata;
    std::string rxlen;                    // text of the rxlen attribute
    std::vector<std::string> faultsUsed;  // keys of the faults that shaped it
};

// Framed request: answer frame with the request's type and sequence number.
// Authentication message (`auth`): the next scripted raw answer, or an echo.
PadAnswer padAnswer(const Bytes &request, bool auth, const Faults &faults, PadScript &script);

}  // namespace wlcsim

#endif
