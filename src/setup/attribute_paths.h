// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "wlcproto.h"

namespace wlc {

// Full path of every driver attribute the library uses, one heap string
// each, null until set-up has built it. Written only by initWlcProto();
// every other operation only reads it.
struct AttributePaths {
    char *rxdata;
    char *txdata;
    char *rxlen;
    char *txlen;
    char *rxdone;
    char *txdone;
    char *stream;
    char *serial_number;
    char *alignment;
    char *fan_level;
    char *authtype;
    char *features;
    char *wpc_ready;
    char *ccreset;
    char *authstart;
    char *ptmc_id;
    char *compatibility;
    char *qispec;
    char *fwupdate_data;
    char *qiid;
    char *maxpower;
    char *negopower;
    char *txlimitreason;
};

const AttributePaths &attributePaths();

// Number of capability values reachable by WlcInfoId.
constexpr WlcInfoId kInfoCount = 5;

// Path of the capability value @p index (below kInfoCount); null until built.
const char *infoPath(WlcInfoId index);

}  // namespace wlc
