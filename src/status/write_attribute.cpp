#include "status/write_attribute.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/log.h"
#include "setup/attribute_file.h"

namespace wlc {

WlcStatus reportWriteFailure(const char *path, int error) {
    WLC_LOGE("Failed to write %s, err %d: %s\n", displayPath(path), error, strerror(error));
    return WLC_ERR_IO;
}

WlcStatus writeAttributeText(const char *path, const char *mode, Buffering buffering, const char *format,
                             ...) {
    AttributeStream attribute(path, mode);
    if (!attribute.isOpen()) {
        WLC_LOGE("Cannot open for write: %s\n", displayPath(path));
        return WLC_ERR_IO;
    }
    if (buffering == kUnbuffered) attribute.setUnbuffered();

    va_list args;
    va_start(args, format);
    errno = 0;
    bool written = vfprintf(attribute.get(), format, args) >= 0;
    va_end(args);
    int error = errno;
    if (attribute.close() != 0 || !written) {
        if (written) error = errno;
        return reportWriteFailure(path, error);
    }
    return WLC_OK;
}

}  // namespace wlc
