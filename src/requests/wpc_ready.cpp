// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "requests/wpc_ready.h"

#include "platform/log.h"
#include "setup/attribute_file.h"
#include "setup/attribute_paths.h"

namespace wlc {

WlcStatus checkWpcReady() {
    AttributeStream ready(attributePaths().wpc_ready, "rb");
    if (!ready.isOpen()) return WLC_OK;
    // Only the first character is looked at, so a trailing newline does not matter; an empty
    // attribute gives EOF and counts as not ready.
    int first = ready.readChar();
    if (first != '1' && first != 'Y') {
        WLC_LOGW("WPC not ready\n");
        return WLC_ERR_IO;
    }
    return WLC_OK;
}

}  // namespace wlc
