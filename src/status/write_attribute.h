#pragma once

#include "wlcproto.h"

namespace wlc {

enum Buffering { kBuffered, kUnbuffered };

// Writes one formatted value, no line end, to the attribute at @p path
// opened with @p mode. A store that the driver refuses is a failure.
// Results: WLC_OK; WLC_ERR_IO when the attribute cannot be opened ("Cannot
// open for write") or the write or close fails ("Failed to write").
WlcStatus writeAttributeText(const char *path, const char *mode, Buffering buffering, const char *format,
                             ...) __attribute__((format(printf, 4, 5)));

}  // namespace wlc
