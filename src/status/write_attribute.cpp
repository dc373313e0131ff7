#include "status/write_attribute.h"

#include <cerrno>
#include <cstdarg>

#include "platform/log.h"
#include "setup/attribute_file.h"

namespace wlc {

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
    int error = 0;
    if (!attribute.closeStore(written, &error)) {
        logRefusedStore(path, error);
        return WLC_ERR_IO;
    }
    return WLC_OK;
}

}  // namespace wlc
