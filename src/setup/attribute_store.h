// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The one way the library stores a value in a driver attribute: open,
// buffer, write, close, and judge the outcome. Attributes differ only in the
// rule they are stored by (how the stream is buffered, which part of the
// outcome counts, what a failed open logs), so each caller names its rule
// and maps the outcome to its own status.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "wlcproto.h"

namespace wlc {

// How the stream carries the value to the driver.
enum class StoreBuffering {
    kStream,      // the C library's own buffer: the value leaves on close
    kUnbuffered,  // each write call is one write(): short control values
    kWhole,       // the stream's page buffer: a whole packet in one write on close
};

// Which part of the outcome counts as the driver's answer.
enum class StoreCheck {
    kNone,           // neither the write nor the close is examined
    kWrite,          // the write call's own result; the close is not examined
    kWriteAndClose,  // the write and the close: a refusal the close flushes out counts
};

// The line logged when the attribute cannot be opened.
enum class OpenFailureLog {
    kCannotOpenForWrite,         // error "Cannot open for write: <path>"
    kCannotOpenForWriteWarning,  // the same text as a warning: an optional attribute
    kCannotOpenCcreset,          // error "Cannot open ccreset path: <path>"
    kCannotOpenAuthstart,        // warning "Cannot open authstart path: <path>"
    kFailedToOpen,               // error "Failed to open <path>, err <n>: <text>"
};

struct StoreRule {
    const char *mode;  // fopen mode
    StoreBuffering buffering;
    StoreCheck check;
    OpenFailureLog openFailure;
};

enum class StoreOutcome { kStored, kNotOpened, kRefused };

struct StoreResult {
    StoreOutcome outcome;
    // The error number of the step that failed: the open, the write or the
    // close; 0 when the value was stored.
    int error;
    // The write call's own result: the characters written for a text, 0 for
    // bytes, negative when the write failed (also when it was not examined).
    int written;
};

// Puts the value on @p file; returns a negative number when the write
// fails. @p context is what the caller handed over with it.
using StoreWriter = int (*)(FILE *file, void *context);

// Stores in the attribute at @p path by @p rule what @p write puts on the
// stream, called only once the attribute is open. A failed open is logged
// here; a refusal is left to the caller, which alone knows what it means.
StoreResult storeAttribute(const char *path, const StoreRule &rule, StoreWriter write, void *context);

// Stores one formatted value, no line end, in the attribute at @p path by
// @p rule. A failed open is logged here; a refusal is left to the caller,
// which alone knows what it means.
StoreResult storeAttributeText(const char *path, const StoreRule &rule, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Stores @p length raw bytes (none for 0) in the attribute at @p path by
// @p rule, as one item.
StoreResult storeAttributeBytes(const char *path, const StoreRule &rule, const uint8_t *data, size_t length);

// storeAttributeText for a control whose refusal fails the operation.
// Results: WLC_OK; @p notOpened when the attribute cannot be opened;
// WLC_ERR_IO, logged as "Failed to write <path>, err <n>: <text>", when the
// driver refuses the store.
WlcStatus writeAttributeText(const char *path, const StoreRule &rule, WlcStatus notOpened, const char *format,
                             ...) __attribute__((format(printf, 4, 5)));

}  // namespace wlc
