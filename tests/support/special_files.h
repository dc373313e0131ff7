// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Attribute stand-ins that fail the way a driver can, on plain files and as
// root (where permission bits stop nothing).

#include <string>

namespace wlctest {

// Makes @p path a symbolic link to /dev/full: it opens for writing, and
// every write that reaches it fails with ENOSPC, as a store the driver
// refuses does.
void makeRefusingWrites(const std::string &path);

// Makes @p path a UNIX socket file: it exists (access F_OK succeeds) but
// every open fails with ENXIO.
void makeExistingUnopenable(const std::string &path);

}  // namespace wlctest
