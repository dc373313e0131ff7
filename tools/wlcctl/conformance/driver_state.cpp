// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// What the active tests change and put back afterwards: the stream type.
#include "checks.h"

namespace wlcctl::conformance {

void readDriverState(const CheckContext &context, const Deadline &, TestResult *result) {
    const ReadResult stream = readAttribute(context.path("stream"));
    if (stream.error != 0) {
        result->fail("stream cannot be read: " + describeErrno(stream.error));
        return;
    }
    result->facts["stream"] = stream.text;
}

}  // namespace wlcctl::conformance
