// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// With the Android face: receives every message that reaches liblog in this
// process, in place of liblog's own logger, with its priority, tag and text
// exactly as liblog got them.

namespace wlctest {

using LiblogHandler = void (*)(int priority, const char *tag, const char *message);

// Installs @p handler; nullptr gives liblog its own logger back.
void setLiblogHandler(LiblogHandler handler);

}  // namespace wlctest
