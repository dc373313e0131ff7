// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include <gtest/gtest.h>
#include <string>

#include "capture_log.h"

namespace {

using capture::PollOutcome;
using capture::StepKind;

// Each newline inside the raw string ends one trace line. The eleven events cover what becomes a
// step, what is merged into one and what is left out.
TEST(WlcsimTraceParser, FileEventsBecomeStepsAndRepeatedPollRequestsOneStep) {
    capture::Capture got = capture::parseCapture(
        R"({"ts_ns":1000,"ev":"open","path":"wireless/device/txdone","attr":"txdone","mode":"r","fh":6,"pid":77}
{"ts_ns":2000,"ev":"read","path":"wireless/device/txdone","attr":"txdone","fh":6,"offset":0,"size":1,"hex":"30","data":"0","pid":77}
{"ts_ns":3000,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":6,"changed":false,"revents":325,"pid":77}
{"ts_ns":7000,"ev":"change","attr":"txdone","hex":"310a","data":"1\n","counter":2,"spurious":false}
{"ts_ns":7100,"ev":"wake","path":"wireless/device/txdone","attr":"txdone","fh":6}
{"ts_ns":7200,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":6,"changed":true,"revents":335,"pid":77}
{"ts_ns":7300,"ev":"release","path":"wireless/device/txdone","attr":"txdone","fh":6}
{"ts_ns":8000,"ev":"write","path":"wireless/device/txlen","attr":"txlen","fh":7,"offset":0,"hex":"35","data":"5","error":"EBUSY","pid":77}
{"ts_ns":9000,"ev":"write","path":"wireless/device/txdata","attr":"txdata","fh":8,"offset":0,"hex":"250201029c","result":5,"pid":77}
{"ts_ns":9500,"ev":"open","path":"battery/fan_level","attr":"battery/fan_level","mode":"r","fh":9,"pid":77}
{"ts_ns":9600,"ev":"control","cmd":"clear","ok":true}
)");
    EXPECT_EQ(got.format, capture::CaptureFormat::WlcsimTrace);
    // The change, wake and control events are readable but are no calls of the program, so they
    // give no step and are not counted here.
    EXPECT_EQ(got.skippedLines, 0u);
    // Eleven events less change, wake and control leave eight, and the two poll requests on fh 6
    // become one step.
    ASSERT_EQ(got.steps.size(), 7u);
    EXPECT_EQ(got.steps[0].kind, StepKind::Open);
    EXPECT_EQ(got.steps[0].mode, "r");
    // A successful open gives its file handle as result, in the place where strace shows the new
    // descriptor.
    EXPECT_EQ(got.steps[0].result, 6);
    EXPECT_EQ(got.steps[1].bytes, "0");
    const capture::CaptureStep &poll = got.steps[2];
    EXPECT_EQ(poll.kind, StepKind::Poll);
    // The first request saw no change and the second one did, so the joined call counts as woken.
    EXPECT_EQ(poll.poll, PollOutcome::Ready);
    EXPECT_EQ(poll.timeNs, 3000);
    // From the first request at 3000 to the one that saw the change at 7200. The change itself at
    // 7000 and the wake at 7100 do not end the call.
    EXPECT_EQ(poll.durationNs, 4200);
    // The joined step keeps the line of its first request.
    EXPECT_EQ(poll.line, 3u);
    EXPECT_EQ(poll.pid, 77);
    EXPECT_EQ(got.steps[3].kind, StepKind::Close);
    // The release event carries no pid, and it is not filled in from the earlier events on the
    // same fh.
    EXPECT_EQ(got.steps[3].pid, 0);
    // The trace names the error as text, which is turned into the errno value of the platform.
    EXPECT_EQ(got.steps[4].error, EBUSY);
    EXPECT_EQ(got.steps[4].result, -1);
    // A refused write keeps the bytes it tried to store, just as in an strace log.
    EXPECT_EQ(got.steps[4].bytes, "5");
    EXPECT_EQ(got.steps[5].bytes, std::string("\x25\x02\x01\x02\x9c", 5));
    EXPECT_EQ(got.steps[5].result, 5);
    EXPECT_EQ(got.steps[6].role, "battery/fan_level");
}

TEST(WlcsimTraceParser, APollWithoutChangeLastsUntilTheProcessGoesOn) {
    capture::Capture got = capture::parseCapture(
        R"({"ts_ns":1000,"ev":"poll","path":"wireless/device/rxdone","attr":"rxdone","fh":3,"changed":false,"revents":325,"pid":5}
{"ts_ns":1500,"ev":"poll","path":"wireless/device/rxdone","attr":"rxdone","fh":3,"changed":false,"revents":325,"pid":5}
{"ts_ns":1600,"ev":"read","path":"wireless/device/alignment","attr":"alignment","fh":4,"offset":0,"size":9,"hex":"","pid":6}
{"ts_ns":9000,"ev":"open","path":"wireless/device/ccreset","attr":"ccreset","mode":"w","fh":4,"pid":5}
{"ts_ns":9500,"ev":"lookup","path":"wireless/device/rxdata","attr":"rxdata","error":"ENOENT","pid":5}
)");
    // Five events give four steps, because both poll requests of process 5 on fh 3 are one call.
    ASSERT_EQ(got.steps.size(), 4u);
    // No later request on this file saw a change, so the wait is taken to have run out, with the
    // result 0 that poll returns then.
    EXPECT_EQ(got.steps[0].poll, PollOutcome::Timeout);
    EXPECT_EQ(got.steps[0].result, 0);
    // Process 5 is next seen at its open at 9000, and 9000 - 1000 is 8000. The read at 1600
    // belongs to process 6 and says nothing about when this poll returned.
    EXPECT_EQ(got.steps[0].durationNs, 8000);
    EXPECT_EQ(got.steps[3].kind, StepKind::Lookup);
    EXPECT_EQ(got.steps[3].error, ENOENT);
    EXPECT_EQ(got.steps[3].role, "rxdata");
}

// Without process ids only the release of its file ends a poll: a file held
// open and polled again and again (read, poll, read, poll) gives each poll
// the time up to that one release.
TEST(WlcsimTraceParser, PidlessPollsOfAFileHeldOpenLastUntilItsRelease) {
    capture::Capture got = capture::parseCapture(
        R"({"ts_ns":1000,"ev":"read","path":"wireless/device/alignment","attr":"alignment","fh":3,"offset":0,"size":9,"hex":"30"}
{"ts_ns":2000,"ev":"poll","path":"wireless/device/alignment","attr":"alignment","fh":3,"changed":false,"revents":325}
{"ts_ns":3000,"ev":"read","path":"wireless/device/alignment","attr":"alignment","fh":3,"offset":0,"size":9,"hex":"30"}
{"ts_ns":4000,"ev":"poll","path":"wireless/device/alignment","attr":"alignment","fh":3,"changed":false,"revents":325}
{"ts_ns":4500,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":4,"changed":false,"revents":325}
{"ts_ns":5000,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":4,"changed":true,"revents":335}
{"ts_ns":7000,"ev":"release","path":"wireless/device/txdone","attr":"txdone","fh":4}
{"ts_ns":9000,"ev":"release","path":"wireless/device/alignment","attr":"alignment","fh":3}
)");
    // Eight events give seven steps: only the two requests on fh 4 are joined. The two on fh 3
    // have a read between them and stay separate calls.
    ASSERT_EQ(got.steps.size(), 7u);
    // From 2000 to the release at 9000. The read at 3000 does not end it, since without a pid it
    // could come from another process.
    EXPECT_EQ(got.steps[1].durationNs, 7000);
    // From 4000 to the same release at 9000.
    EXPECT_EQ(got.steps[3].durationNs, 5000);
    // Joined with the request that saw the change: it ended there.
    EXPECT_EQ(got.steps[4].poll, PollOutcome::Ready);
    // From 4500 to 5000; the release at 7000 no longer matters once a change was seen.
    EXPECT_EQ(got.steps[4].durationNs, 500);
}

TEST(WlcsimTraceParser, UnreadableLinesAreCounted) {
    capture::Capture got = capture::parseCapture(
        R"({"ts_ns":1,"ev":"open","path":"wireless/device/txlen","attr":"txlen","mode":"w","fh":1}
not json
{"ev":"open","path":"wireless/device/txlen"}
{"ts_ns":2,"ev":"read","path":"wireless/device/rxdata","attr":"rxdata","fh":1,"hex":"zz"}
{"ts_ns":3,"ev":"write","path":"wireless/device/txlen","attr":"txlen","fh":1,"hex":"35","error":"ENOTANERRNO"}
{"ts_ns":4,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":1}
[1,2]
{"ts_ns":1e300,"ev":"release","path":"wireless/device/txlen","attr":"txlen","fh":1}
{"ts_ns":5,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":9,"changed":false,"error":"EIO"}
{"ts_ns":6,"ev":"poll","path":"wireless/device/txdone","attr":"txdone","fh":9,"changed":true}
{"ts_ns":5,"ev":"open","path":"somewhere/else","mode":"r","fh":2}
{"ts_ns":6,"ev":"open","path":"wireless/device/qiid","attr":"bogus","mode":"w","fh":3}
)");
    EXPECT_EQ(got.lines, 12u);
    // Skipped lines and steps need not add up to the number of lines: 7 and 4 make 11 of the 12
    // here.
    EXPECT_EQ(got.skippedLines, 7u);
    ASSERT_EQ(got.steps.size(), 4u);
    // A failed poll request stays failed; the next one is a call of its own.
    EXPECT_EQ(got.steps[1].poll, PollOutcome::Failed);
    EXPECT_EQ(got.steps[1].result, -1);
    // This request uses the same fh 9 just 1 ns after the failed one, and must not be joined with
    // it.
    EXPECT_EQ(got.steps[2].poll, PollOutcome::Ready);
    // The role follows the path, which ends in qiid, and not the attr key, which says bogus.
    EXPECT_EQ(got.steps[3].role, "qiid");
}

}  // namespace
