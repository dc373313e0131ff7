// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// FUSE high-level operations that forward to a Simulator.
#ifndef WLCSIM_FUSE_GLUE_H
#define WLCSIM_FUSE_GLUE_H

#define FUSE_USE_VERSION 31
#include <fuse.h>

namespace wlcsim {

class Simulator;

// The operations table; fuse_new's private_data must be the Simulator.
const struct fuse_operations *fuseOperations();

void notifyPollHandle(void *handle);
void destroyPollHandle(void *handle);

}  // namespace wlcsim

#endif
