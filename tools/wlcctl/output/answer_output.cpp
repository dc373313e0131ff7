// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "answer_output.h"

#include <vector>

#include "arguments/hex.h"
#include "context/context.h"
#include "output.h"
#include "status_names.h"
#include "tlv_items.h"
#include "wlcproto.h"

namespace wlcctl {

int showAnswer(const Context &context, Json details, const uint8_t *answer, size_t length, bool decodeTlv) {
    const std::string hex = toHex(answer, length);
    TlvWalk walk;
    // The walk runs before anything is printed, as both output forms and the exit code draw on it.
    if (decodeTlv) walk = walkTlv(std::vector<uint8_t>(answer, answer + length));

    if (context.options.json) {
        // A cut item does not change this status: it stands for the answer, and the walk's own
        // status goes under "tlv".
        Json document = withStatus(std::move(details), WLC_OK);
        document["length"] = length;
        document["response"] = hex;
        if (decodeTlv) document["tlv"] = tlvWalkJson(walk);
        printJson(document);
    } else {
        printLine(hex);
        if (decodeTlv) {
            for (const std::string &line : formatTlvWalk(walk))
                printLine("  " + line);
        }
    }
    // Checked after the output, so the hex and the complete items are printed even when the
    // command fails.
    if (decodeTlv && walk.status != WLC_OK) {
        printError(tlvCutMessage(walk) + ": " + describeStatus(walk.status));
        return exitCodeFor(walk.status);
    }
    return 0;
}

}  // namespace wlcctl
