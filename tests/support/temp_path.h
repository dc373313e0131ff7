// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Where the tests make their temporary files and directories: $TMPDIR when
// it is set, else /data/local/tmp on a device (which has no /tmp), else /tmp.

#include <string>

namespace wlctest {

// A mkstemp/mkdtemp pattern in that directory: "<dir>/<name>-XXXXXX".
std::string tempPattern(const char *name);

}  // namespace wlctest
